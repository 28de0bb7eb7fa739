#include "platform/ui/qt/qt_help_window.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace tarv::ui {

QtHelpWindow::QtHelpWindow() {
    setWindowFlag(Qt::Window);
    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_forward = new QPushButton(QStringLiteral("&Forward"), this);
    auto* close = new QPushButton(QStringLiteral("C&lose"), this);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    connect(contents, &QPushButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // As every other window of the program, Escape closes it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { updateTitle(); });
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    // Sized by the font, so the pages read the same at any scale.
    QFontMetrics metrics(font());
    resize(metrics.averageCharWidth() * 90, metrics.height() * 36);
}

void QtHelpWindow::showPage(const QString& file) {
    QUrl page = QUrl::fromLocalFile(file);
    // The contents page is where Contents goes back to, whichever page was asked for.
    QUrl contents = QUrl::fromLocalFile(QFileInfo(file).absolutePath() + QStringLiteral("/index.html"));
    // Clearing the history right after loading the contents makes it the home page and the oldest
    // step. For /help/print.html the browser loads /help/index.html, forgets what came before,
    // then loads print.html, so Back leads to the index.
    if (m_browser->source() != contents && QFileInfo::exists(contents.toLocalFile())) {
        m_browser->setSource(contents);
        m_browser->clearHistory();
    }
    if (page != contents)
        m_browser->setSource(page);
    // Needed besides the sourceChanged connection, which stays silent when no new page was loaded.
    updateTitle();
    show();
    raise();
    activateWindow();
}

void QtHelpWindow::updateTitle() {
    QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Tarvex Plus Help") : title);
}

void openInBrowser(std::vector<std::vector<std::string>> commands, std::function<void()> showOwnWindow) {
    if (commands.empty()) {
        showOwnWindow();
        return;
    }
    // A command is a program followed by its arguments; it must not be empty, since its first
    // element is taken as the program.
    std::vector<std::string> command = std::move(commands.front());
    commands.erase(commands.begin());
    // No parent: a browser still open when the program ends must not be killed with it.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(command.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Both handlers below need the remaining commands and the fallback, but just one of them gets
    // to use them; shared pointers let either move the contents out.
    auto rest = std::make_shared<std::vector<std::vector<std::string>>>(std::move(commands));
    auto next = std::make_shared<std::function<void()>>(std::move(showOwnWindow));
    // A program that could not start emits no finished signal, so the next command is tried from
    // here. Other errors, such as a crash, are left to finished, or the next command would be
    // started twice.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, rest, next](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         // Nothing else deletes the parentless process, and it must outlive the
                         // signal it is just emitting.
                         process->deleteLater();
                         openInBrowser(std::move(*rest), std::move(*next));
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, rest, next](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // xdg-open says 3 or 4 when it found no browser to hand the page to.
                         if (status == QProcess::NormalExit && exitCode == 0)
                             return;
                         // With commands A and B: A exits with 3, so B is started with nothing
                         // left after it; if B fails too, the list is empty and showOwnWindow
                         // runs.
                         openInBrowser(std::move(*rest), std::move(*next));
                     });
    process->start();
}

} // namespace tarv::ui

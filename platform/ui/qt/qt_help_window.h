// The help in a small window of the program's own, or in a browser of the user's when asked for.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QTextBrowser;
class QPushButton;

namespace tarv::ui {

class QtHelpWindow final : public QWidget {
  public:
    QtHelpWindow();

    // Shows the page and brings the window forward; the contents page is beside it.
    void showPage(const QString& file);

  private:
    void updateTitle();

    QTextBrowser* m_browser;
    QPushButton* m_back;
    QPushButton* m_forward;
};

// Starts the commands in turn until one runs and does not fail; when none is left, calls
// showOwnWindow. Returns at once: a browser may run for as long as the user keeps it.
void openInBrowser(std::vector<std::vector<std::string>> commands, std::function<void()> showOwnWindow);

} // namespace tarv::ui

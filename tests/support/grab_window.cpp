// Saves a picture of an X window (or of the whole screen) as a PNG, as the display shows it:
// tarvex_grab_window <file.png> [window id]; the screen at half size. The tests' pictures for the
// README come from here.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tarvex_grab_window <file.png> [window id]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const WId window = argc > 2 ? static_cast<WId>(std::stoul(argv[2], nullptr, 0)) : 0;
    // The frame the window manager draws is not part of the client window: the picture shows the
    // window as its program drew it.
    QPixmap picture = screen->grabWindow(window);
    // The whole screen at half its size: enough to see where the windows are, and small.
    if (window == 0)
        picture = picture.scaledToWidth(picture.width() / 2, Qt::SmoothTransformation);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG", 9))
        return 1;
    return 0;
}

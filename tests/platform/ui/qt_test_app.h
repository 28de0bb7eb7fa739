// One offscreen QApplication for a Qt test program.
#pragma once

#include <QApplication>

namespace tarv::test {

// Never destroyed: Qt's own statics may be gone by the time exit handlers would run it.
inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "tarvex_qt_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

} // namespace tarv::test

// The least a toolkit window costs to start: the same kind of main window as the application's,
// with a menu bar and a root view holding one line of text, shown at the same size, and nothing
// else (no script engine, no modules). startup.sh measures its first frame beside the
// application's, under the same preloaded library, as the floor for any program whose window is
// built with this toolkit.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    // The window owns its central widget, and the widget its layout and label.
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("rootView"));
    auto layout = std::make_unique<QVBoxLayout>();
    layout->addWidget(std::make_unique<QLabel>(QStringLiteral("A bare window")).release());
    root->setLayout(layout.release());
    window.setCentralWidget(root.release());
    window.resize(1024, 768 + window.menuBar()->sizeHint().height());
    window.show();
    return QApplication::exec();
}

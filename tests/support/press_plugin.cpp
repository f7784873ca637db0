// A Qt generic plugin that presses "Show IT" in whatever Varnolt it is loaded
// into, prints the text box's text on standard output and closes the window.
// It lets a test drive the program itself, as the Debian package installs it
// or as a launcher starts it: QT_QPA_GENERIC_PLUGINS=varnolt_press with
// QT_PLUGIN_PATH pointing at the folder above generic/.
#include <QApplication>
#include <QGenericPlugin>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTries = 200; // 10 s in steps of 50 ms

class Presser : public QObject {
    Q_OBJECT
public:
    Presser() { QTimer::singleShot(0, this, &Presser::Press); }

private:
    template <typename Widget> static Widget* Find() {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* found = qobject_cast<Widget*>(widget))
                return found;
        }
        return nullptr;
    }

    void Press() {
        auto* button = Find<QPushButton>();
        auto* memo = Find<QPlainTextEdit>();
        if (button == nullptr || memo == nullptr || !button->isVisible()) {
            if (++tries_ < kTries) {
                QTimer::singleShot(50, this, &Presser::Press);
                return;
            }
            std::fputs("varnolt_press: no visible Show IT button and text box\n", stderr);
            std::fflush(stderr);
            std::_Exit(3); // the program's own exit status would say 0
        }
        // For the test to hold against the installed desktop entry's name.
        std::fprintf(stderr, "desktop file name: %s\n",
                     QGuiApplication::desktopFileName().toLocal8Bit().constData());
        button->click(); // returns once the run has filled the box
        const QByteArray text = memo->toPlainText().toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        QApplication::closeAllWindows();
    }

    int tries_ = 0;
};

} // namespace

class PressPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "press_plugin.json")
public:
    QObject* create(const QString&, const QString&) override { return new Presser; }
};

#include "press_plugin.moc"

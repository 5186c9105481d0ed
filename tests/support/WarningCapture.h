/*
 * Swaps in a process-wide Qt message handler for an object's lifetime, gathering warning texts in
 * a static list that stays readable afterwards, until the next construction clears it.
 */
#ifndef CORVENA_TESTS_WARNINGCAPTURE_H
#define CORVENA_TESTS_WARNINGCAPTURE_H

#include <QtGlobal>

#include <string>
#include <vector>

namespace cvn::test {

/// Collects qWarning output while alive (one at a time), so tests can count warnings.
class WarningCapture {
public:
    WarningCapture() {
        messages().clear();
        previous_ = qInstallMessageHandler(&handler);
    }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;
    // Static because Qt takes a plain function pointer, which carries no instance.
    static std::vector<std::string> &messages() {
        static std::vector<std::string> m;
        return m;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg) {
        // Other message types are dropped, not forwarded to previous_.
        if (type == QtWarningMsg)
            messages().push_back(msg.toStdString());
    }
    QtMessageHandler previous_;
};

} // namespace cvn::test

#endif

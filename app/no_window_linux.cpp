#include "log.h"
#include "no_window.h"
#include "stop_signal.h"

namespace qh {

void runWithoutWindow(const std::string& serverURL, const std::string& reason) {
    // Held back before the line is logged: whoever reads it may stop the
    // program at once, and that must end it with status 0.
    holdStopRequests();
    logf("没有应用窗口: %s", {reason});
    logf("无法创建应用窗口，请在浏览器中打开 %s", {serverURL});
    // Serves until SIGINT or SIGTERM.
    waitForStopRequest();
}

}  // namespace qh

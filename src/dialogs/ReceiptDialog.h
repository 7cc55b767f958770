#pragma once
// The receipt of an order run, shown to read: what the clock said, when the wait returned and the
// form went (over app pages: when the add control and the final button were pressed), how the run
// ended and where its page was saved; the run drawn on a line of time around its second; the pages
// or steps walked with their times, and each start-over with its reason.

#include <QDialog>
#include <filesystem>
#include <string_view>

#include "core/Receipt.h"

namespace kiboro {

class ReceiptDialog : public QDialog {
    Q_OBJECT

  public:
    // Control ids of the values shown.
    static constexpr int kId = 1001;
    static constexpr int kUrl = 1002;
    static constexpr int kOrderTime = 1003;
    static constexpr int kClock = 1004;
    static constexpr int kCorrected = 1005;
    static constexpr int kWaitReturned = 1006;
    static constexpr int kSubmitted = 1007;
    static constexpr int kRetries = 1008;
    static constexpr int kResult = 1009;
    static constexpr int kSavedPage = 1010;
    static constexpr int kPages = 1011;
    static constexpr int kTimeline = 1012;
    static constexpr int kDesign = 1013;
    static constexpr int kAdded = 1014;           // app pages only
    static constexpr int kFinalPressed = 1015;    // app pages only
    static constexpr int kOrderNumber = 1016;     // where the run learnt it
    static constexpr int kPersonTookOver = 1017;  // where a person did

    explicit ReceiptDialog(const core::Receipt& receipt, QWidget* parent = nullptr);
};

// The main window's side: shows the newest receipt in folder of the order with this ID and
// address (UTF-8), or says that there is none yet.
void ShowNewestReceipt(QWidget* mainWindow, const std::filesystem::path& folder, std::string_view id,
                       std::string_view url);

}  // namespace kiboro

#pragma once
// The dialog in which the user schedules a new order (add mode) or changes a scheduled one (change
// mode). Add mode reads an item page with the hidden reader and offers the items found on it; change
// mode edits name, quantity and time of one order whose item and options stay as they are.

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Endpoints.h"
#include "core/OrderItem.h"
#include "core/OrderTable.h"
#include "dialogs/WaitCursor.h"
#include "item/ItemPageRead.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace kiboro {

namespace core {
class Clock;
}  // namespace core

// Control ids of the dialog, as its template numbers them; each control carries its id (ControlId.h).
namespace add_item_ids {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kGetItemInfo = 3;
inline constexpr int kShowPage = 4;
inline constexpr int kUrl = 1004;
inline constexpr int kItemName = 1005;
inline constexpr int kShopName = 1006;
inline constexpr int kAction = 1007;
inline constexpr int kQuantity = 1008;
inline constexpr int kQuantitySpin = 1009;
inline constexpr int kOrderDate = 1010;
inline constexpr int kOrderTimeOfDay = 1011;
inline constexpr int kPrice = 1012;
inline constexpr int kOption1 = 1013;  // 1013 to 1016: the first four options
inline constexpr int kShownOptions = core::kStoredOptions;
}  // namespace add_item_ids

class CAddItemDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxCandidates = 100;

    // orders is the main window's table, read by the OK checks; it and clock must outlive the dialog.
    CAddItemDialog(const core::OrderTable& orders, const core::Endpoints& endpoints, const core::Clock& clock,
                   QWidget* parent = nullptr);
    ~CAddItemDialog() override;

    // Set before the dialog opens.
    std::string InitialUrl;
    bool ChangeMode = false;
    int ChangeIndex = -1;
    // Change mode: the order to change, set before opening. After OK: the finished order.
    core::OrderItem Result;

    // Sets up the controls for the mode and shows the dialog application-modal without a nested loop;
    // finished() tells the end. An InitialUrl is read as soon as the dialog is on screen.
    void OpenModal();

    // Replaces the address and reads it; used for links dropped on the main window in add mode.
    // An address that arrives while a read runs replaces that read.
    void AcceptUrl(const std::string& url);

    bool Reading() const { return Reader_ != nullptr; }
    int Selected() const { return Selected_; }
    QWidget* Control(int id) const;

  signals:
    // A read has ended and its results are shown (or its failure message was answered).
    void ReadFinished();

  private:
    void BuildControls();
    void InitDialog();
    void OnUrlChanged();
    void GetItemInfo();
    void ShowRead(ItemPageRead read);
    void StopReading();
    void ShowPage();
    void OnSelectItem(int index);
    void ShowVariantChoices();
    std::optional<std::size_t> ChosenIndex(std::size_t k, const core::ItemOption& option) const;
    void OnOk();
    void SetReading(bool reading);
    void SetOrderTime(std::int64_t time);
    std::int64_t ComposedOrderTime() const;
    void StepQuantity(int delta);
    void SetUrlText(const QString& url);
    void SetOrderControlsEnabled(bool enabled);
    bool eventFilter(QObject* watched, QEvent* event) override;

    const core::OrderTable& Orders_;
    core::Endpoints Endpoints_;
    const core::Clock& Clock_;

    std::array<core::OrderItem, kMaxCandidates> Candidates_;
    int Selected_ = -1;
    std::unique_ptr<ItemPageReader> Reader_;  // the read running, if any
    std::optional<WaitCursor> Wait_;

    QLineEdit* Url_ = nullptr;
    QPushButton* GetInfoButton_ = nullptr;
    QPushButton* ShowPageButton_ = nullptr;
    QComboBox* ItemName_ = nullptr;
    QLabel* Price_ = nullptr;
    QLabel* ShopName_ = nullptr;
    QComboBox* Action_ = nullptr;
    QLineEdit* Quantity_ = nullptr;
    QWidget* QuantitySpin_ = nullptr;
    QDateEdit* OrderDate_ = nullptr;
    QTimeEdit* OrderTimeOfDay_ = nullptr;
    std::array<QComboBox*, add_item_ids::kShownOptions> OptionLists_{};
    QPushButton* OkButton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
    QProgressBar* Busy_ = nullptr;
};

}  // namespace kiboro

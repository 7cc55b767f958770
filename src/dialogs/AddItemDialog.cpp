#include "dialogs/AddItemDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "dialogs/WebAddress.h"
#include "item/ItemPageRead.h"
#include "item/ItemUrl.h"
#include "item/LocalTime.h"
#include "item/OrderChoices.h"
#include "item/OrderEntryCheck.h"
#include "qt/QtText.h"
#include "text/Cp932.h"
#include "text/EucToSjis.h"
#include "text/UrlEncode.h"

namespace kiboro {

using core::ItemOption;
using core::OrderItem;
using core::Result;

namespace {

using namespace add_item_ids;

// A proposed time for an item without a future time-sale start: one hour from the read.
constexpr std::int64_t kProposalLead = 3600;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

void TellUser(QWidget* owner, const char* utf8Text) { Tell(owner, U(utf8Text), U("確認")); }

bool IsVariant(const ItemOption& option) { return option.Type == core::kVariantOptionType; }
bool IsItemOption(const ItemOption& option) { return option.Type == core::kItemOptionType; }

// A variant list starts with this entry, so that a person can take a choice back and choose the
// other selectors first; its value is empty. An item option's list starts as the buy box's does.
constexpr const char* kNotChosen = "未選択";
constexpr const char* kChooseOne = "選択してください";
constexpr const char* kFreeTextEntry = "自由入力（kiboroでは入力できません）";
constexpr const char* kSoldOutMark = " (売り切れ)";

// The lists of today's pages begin with an entry that chooses nothing.
int FirstChoiceRow(const ItemOption& option) { return IsVariant(option) || IsItemOption(option) ? 1 : 0; }

// A choice as the list shows it: today's pages' labels whole, a classic form's text or value.
QString ShownChoice(const ItemOption& option, std::size_t c) {
    if (c < option.ChoiceTextsUtf8.size()) return Utf8ToQString(option.ChoiceTextsUtf8[c]);
    const std::string& text = c < option.ChoiceTexts.size() ? option.ChoiceTexts[c] : std::string();
    return ToQString(text.empty() ? option.ChoiceValues[c] : text);
}

// The quantity field read as a number from its leading digits: "12abc" is 12, no digits 0.
int LeadingDecimal(const QString& text) {
    const std::int64_t value = core::ParseLeadingInteger(FromQString(text));
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

CAddItemDialog::CAddItemDialog(const core::OrderTable& orders, const core::Endpoints& endpoints,
                               const core::Clock& clock, QWidget* parent)
    : QDialog(parent), Orders_(orders), Endpoints_(endpoints), Clock_(clock) {
    for (OrderItem& candidate : Candidates_) core::ClearRecord(candidate);
    core::ClearRecord(Result);
    BuildControls();
    // A read still running when the dialog closes ends with it, unseen.
    connect(this, &QDialog::finished, this, &CAddItemDialog::StopReading);
}

CAddItemDialog::~CAddItemDialog() = default;

void CAddItemDialog::BuildControls() {
    setWindowTitle(U("商品の追加"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Url_ = new QLineEdit(this);
    Url_->setMinimumWidth(380);
    GetInfoButton_ = new QPushButton(U("商品情報取得(&P)"), this);
    ShowPageButton_ = new QPushButton(U("ページ表示(&V)"), this);
    ItemName_ = new QComboBox(this);
    ItemName_->setEditable(true);
    ItemName_->setInsertPolicy(QComboBox::NoInsert);
    ItemName_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ItemName_->setMinimumContentsLength(40);
    Price_ = new QLabel(this);
    ShopName_ = new QLabel(this);
    Action_ = new QComboBox(this);
    Action_->addItem(U("注文"));
    Quantity_ = new QLineEdit(this);
    Quantity_->setMaximumWidth(70);
    Quantity_->installEventFilter(this);

    // The quantity spinner: two arrow buttons that step the quantity field within 1 to 99.
    QuantitySpin_ = new QWidget(this);
    auto* spinLayout = new QVBoxLayout(QuantitySpin_);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(QuantitySpin_);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFixedSize(18, 12);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, d = delta] { StepQuantity(d); });
        spinLayout->addWidget(button);
    }

    OrderDate_ = new QDateEdit(this);
    OrderDate_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    OrderDate_->setCalendarPopup(true);
    OrderTimeOfDay_ = new QTimeEdit(this);
    OrderTimeOfDay_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    for (QComboBox*& list : OptionLists_) {
        list = new QComboBox(this);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(30);
    }
    OkButton_ = new QPushButton(U("OK"), this);
    OkButton_->setDefault(true);
    CancelButton_ = new QPushButton(U("キャンセル"), this);
    Busy_ = new QProgressBar(this);
    Busy_->setRange(0, 0);  // no known length: the bar just moves while a page is read
    Busy_->setTextVisible(false);
    Busy_->setMaximumWidth(CancelButton_->sizeHint().width());
    QSizePolicy busyPolicy = Busy_->sizePolicy();
    busyPolicy.setRetainSizeWhenHidden(true);
    Busy_->setSizePolicy(busyPolicy);
    Busy_->hide();

    auto labelFor = [this](const char* text, QWidget* buddy) {
        auto* label = new QLabel(U(text), this);
        label->setBuddy(buddy);
        return label;
    };

    auto* itemGroup = new QGroupBox(U("商品情報"), this);
    auto* itemGrid = new QGridLayout(itemGroup);
    itemGrid->addWidget(labelFor("URL(&U):", Url_), 0, 0);
    itemGrid->addWidget(Url_, 0, 1, 1, 3);
    itemGrid->addWidget(GetInfoButton_, 0, 4);
    itemGrid->addWidget(ShowPageButton_, 0, 5);
    itemGrid->addWidget(labelFor("商品名(&N):", ItemName_), 1, 0);
    itemGrid->addWidget(ItemName_, 1, 1, 1, 5);
    itemGrid->addWidget(labelFor("価格:", Price_), 2, 0);
    itemGrid->addWidget(Price_, 2, 1);
    itemGrid->addWidget(labelFor("ショップ名:", ShopName_), 2, 2);
    itemGrid->addWidget(ShopName_, 2, 3, 1, 3);
    itemGrid->setColumnStretch(1, 1);
    itemGrid->setColumnStretch(3, 2);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OkButton_);
    buttons->addWidget(CancelButton_);
    buttons->addWidget(Busy_);
    buttons->addStretch(1);

    auto* actionGroup = new QGroupBox(U("動作"), this);
    auto* actionGrid = new QGridLayout(actionGroup);
    actionGrid->addWidget(labelFor("動作(&A):", Action_), 0, 0);
    actionGrid->addWidget(Action_, 0, 1, 1, 2);
    auto* quantityRow = new QHBoxLayout;
    quantityRow->setSpacing(0);
    quantityRow->addWidget(Quantity_);
    quantityRow->addWidget(QuantitySpin_);
    quantityRow->addStretch(1);
    actionGrid->addWidget(labelFor("個数(&C):", Quantity_), 1, 0);
    actionGrid->addLayout(quantityRow, 1, 1, 1, 2);
    actionGrid->addWidget(labelFor("動作日時(&D):", OrderDate_), 2, 0);
    actionGrid->addWidget(OrderDate_, 2, 1);
    actionGrid->addWidget(OrderTimeOfDay_, 2, 2);
    actionGrid->setColumnStretch(3, 1);

    auto* optionGroup = new QGroupBox(U("オプション"), this);
    auto* optionColumn = new QVBoxLayout(optionGroup);
    for (QComboBox* list : OptionLists_) optionColumn->addWidget(list);

    auto* grid = new QGridLayout(this);
    grid->addWidget(itemGroup, 0, 0, 1, 2);
    grid->addLayout(buttons, 0, 2);
    grid->addWidget(actionGroup, 1, 0);
    grid->addWidget(optionGroup, 1, 1, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Tab order follows the template's control order.
    QWidget* order[] = {
        Url_,       GetInfoButton_,  ShowPageButton_, ItemName_,       Action_,         Quantity_,
        OrderDate_, OrderTimeOfDay_, OptionLists_[0], OptionLists_[1], OptionLists_[2], OptionLists_[3],
        OkButton_,  CancelButton_};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    SetOrderControlsEnabled(false);
    for (QComboBox* list : OptionLists_) list->setEnabled(false);

    const std::pair<QWidget*, int> ids[] = {{OkButton_, kOk},
                                            {CancelButton_, kCancel},
                                            {GetInfoButton_, kGetItemInfo},
                                            {ShowPageButton_, kShowPage},
                                            {Url_, kUrl},
                                            {ItemName_, kItemName},
                                            {ShopName_, kShopName},
                                            {Action_, kAction},
                                            {Quantity_, kQuantity},
                                            {QuantitySpin_, kQuantitySpin},
                                            {OrderDate_, kOrderDate},
                                            {OrderTimeOfDay_, kOrderTimeOfDay},
                                            {Price_, kPrice}};
    for (const auto& [control, id] : ids) SetControlId(control, id);
    for (int k = 0; k < kShownOptions; ++k)
        SetControlId(OptionLists_[static_cast<std::size_t>(k)], kOption1 + k);

    connect(Url_, &QLineEdit::textChanged, this, [this] { OnUrlChanged(); });
    connect(GetInfoButton_, &QPushButton::clicked, this, [this] { GetItemInfo(); });
    connect(ShowPageButton_, &QPushButton::clicked, this, [this] { ShowPage(); });
    connect(ItemName_, &QComboBox::activated, this, [this](int index) { OnSelectItem(index); });
    for (QComboBox* list : OptionLists_)
        connect(list, &QComboBox::currentIndexChanged, this, [this] { ShowVariantChoices(); });
    connect(OkButton_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(CancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CAddItemDialog::Control(int id) const { return FindControl(this, id); }

void CAddItemDialog::OpenModal() {
    InitDialog();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (!ChangeMode && !InitialUrl.empty()) {
        // Read once the dialog is on screen, so the user sees it working.
        QTimer::singleShot(0, this, [this] { AcceptUrl(InitialUrl); });
    }
}

void CAddItemDialog::InitDialog() {
    if (!ChangeMode) {
        ChangeIndex = -1;
        SetUrlText(QString());
        Quantity_->setText(QStringLiteral("1"));
        Action_->setCurrentIndex(0);
        return;
    }

    setWindowTitle(U("商品の変更"));
    Url_->setReadOnly(true);
    SetUrlText(ToQString(Result.URL));
    for (OrderItem& candidate : Candidates_) core::ClearRecord(candidate);
    core::MergeInto(Result, Candidates_[0]);
    Selected_ = 0;
    GetInfoButton_->setEnabled(false);

    ItemName_->setEnabled(true);
    ItemName_->setEditText(ToQString(Result.Name));
    SetOrderTime(Result.OrderTime);
    OrderDate_->setEnabled(true);
    OrderTimeOfDay_->setEnabled(true);
    Quantity_->setText(QString::number(Result.OrderCnt));
    Quantity_->setEnabled(true);
    Price_->setText(ToQString(Result.Price));
    ShopName_->setText(ToQString(Result.ShopName));
    Action_->setCurrentIndex(0);

    const CURLEncode encoder;
    const std::span<const ItemOption> options = Result.UsedOptions();
    for (std::size_t k = 0; k < options.size() && k < OptionLists_.size(); ++k) {
        const std::string& value = options[k].Value;
        // Values of the page's forms are stored percent-encoded EUC-JP; show them readable. A
        // variant's or an item option's value is the label the page shows.
        const bool label = IsVariant(options[k]) || IsItemOption(options[k]);
        const std::string decoded = label ? value : encoder.Decode(value);
        const std::string display = decoded == value ? value : ConvertEucToSjis(decoded);
        QComboBox* list = OptionLists_[k];
        list->addItem(ToQString(display));
        list->setCurrentIndex(0);
    }

    Action_->setEnabled(true);
    QuantitySpin_->setEnabled(true);
    OkButton_->setEnabled(true);
    ItemName_->setFocus();
}

// The item name box, the action list, the quantity with its spinner, both pickers and OK.
void CAddItemDialog::SetOrderControlsEnabled(bool enabled) {
    for (QWidget* control :
         {static_cast<QWidget*>(ItemName_), static_cast<QWidget*>(Action_), static_cast<QWidget*>(Quantity_),
          QuantitySpin_, static_cast<QWidget*>(OrderDate_), static_cast<QWidget*>(OrderTimeOfDay_),
          static_cast<QWidget*>(OkButton_)})
        control->setEnabled(enabled);
}

// Texts the dialog puts into the address field run OnUrlChanged even when they equal the old text.
void CAddItemDialog::SetUrlText(const QString& url) {
    {
        const QSignalBlocker block(Url_);
        Url_->setText(url);
    }
    OnUrlChanged();
}

void CAddItemDialog::OnUrlChanged() {
    const bool hasText = !Url_->text().isEmpty();
    GetInfoButton_->setEnabled(hasText);
    ShowPageButton_->setEnabled(hasText);

    ItemName_->clear();
    ShopName_->clear();
    Price_->clear();
    Quantity_->setText(QStringLiteral("1"));

    SetOrderControlsEnabled(false);
    for (QComboBox* list : OptionLists_) list->setEnabled(false);
    Selected_ = -1;
}

void CAddItemDialog::SetReading(bool reading) {
    if (reading) {
        Wait_.emplace();
        Busy_->show();
    } else {
        Busy_->hide();
        Wait_.reset();
    }
}

void CAddItemDialog::GetItemInfo() {
    if (Reader_) return;
    SetReading(true);
    for (OrderItem& candidate : Candidates_) core::ClearRecord(candidate);

    const std::string url = NormalizeItemUrl(FromQString(Url_->text()), Endpoints_);
    SetUrlText(ToQString(url));
    GetInfoButton_->setEnabled(false);
    ShowPageButton_->setEnabled(false);

    Reader_ = std::make_unique<ItemPageReader>(url, Endpoints_,
                                               [this](ItemPageRead read) { ShowRead(std::move(read)); });
}

void CAddItemDialog::ShowRead(ItemPageRead read) {
    Reader_.reset();  // it has called back and touches nothing of its own any more
    int taken = 0;
    if (read) {
        for (const OrderItem& record : *read) {
            if (record.ID.empty() || taken == kMaxCandidates) break;
            core::MergeInto(record, Candidates_[static_cast<std::size_t>(taken)]);
            ++taken;
        }
    }
    SetReading(false);

    if (taken == 0) {
        TellUser(this, "商品情報を取得できませんでした。");
    } else {
        ShopName_->setText(ToQString(Candidates_[0].ShopName));
        const std::int64_t now = Clock_.Now();
        for (int i = 0; i < taken; ++i) {
            OrderItem& candidate = Candidates_[static_cast<std::size_t>(i)];
            if (candidate.OrderTime <= now) candidate.OrderTime = now + kProposalLead;
            ItemName_->addItem(ToQString(candidate.Name));
        }
        ItemName_->setCurrentIndex(0);
        OnSelectItem(0);
        SetOrderControlsEnabled(true);
    }
    GetInfoButton_->setEnabled(true);
    ShowPageButton_->setEnabled(true);

    emit ReadFinished();
}

void CAddItemDialog::StopReading() {
    if (!Reader_) return;
    Reader_.reset();
    SetReading(false);
}

void CAddItemDialog::OnSelectItem(int index) {
    if (index < 0 || index >= kMaxCandidates) return;
    Selected_ = index;
    const OrderItem& candidate = Candidates_[static_cast<std::size_t>(index)];
    SetOrderTime(candidate.OrderTime);
    Price_->setText(ToQString(candidate.Price));

    for (QComboBox* list : OptionLists_) {
        const QSignalBlocker block(list);
        list->clear();
        list->setToolTip(QString());
        list->setEnabled(false);
    }
    const std::span<const ItemOption> options = candidate.UsedOptions();
    for (std::size_t k = 0; k < options.size() && k < OptionLists_.size(); ++k) {
        const ItemOption& option = options[k];
        QComboBox* list = OptionLists_[k];
        const QSignalBlocker block(list);  // the variant lists are told once all are filled
        const int first = FirstChoiceRow(option);
        if (IsVariant(option)) list->addItem(U(kNotChosen));
        if (IsItemOption(option)) {
            list->addItem(U(option.FreeText ? kFreeTextEntry : kChooseOne));
            list->setToolTip(ToQString(option.Name));
        }
        int chosen = -1;
        for (std::size_t c = 0; c < option.ChoiceValues.size(); ++c) {
            list->addItem(ShownChoice(option, c));
            if (chosen < 0 && option.ChoiceValues[c] == option.Value) chosen = static_cast<int>(c);
        }
        list->setEnabled(!option.FreeText);
        list->setCurrentIndex(chosen >= 0 ? chosen + first : 0);
    }
    ShowVariantChoices();
}

// The index among option's choices that list k has chosen; none for its first entry where that
// chooses nothing.
std::optional<std::size_t> CAddItemDialog::ChosenIndex(std::size_t k, const ItemOption& option) const {
    const int chosen = OptionLists_[k]->currentIndex() - FirstChoiceRow(option);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= option.ChoiceValues.size()) return std::nullopt;
    return static_cast<std::size_t>(chosen);
}

// The variant lists of an item of today's pages offer a value only where it makes a combination the
// page offers with the values chosen in the other lists, and mark it when all of those are sold out.
// The variants are the item's first options, in the order of each combination's values; they are
// compared by their labels whole, which CP932 may make alike.
void CAddItemDialog::ShowVariantChoices() {
    if (Selected_ < 0) return;
    const OrderItem& candidate = Candidates_[static_cast<std::size_t>(Selected_)];
    if (candidate.Design != core::PageDesign::App) return;
    const std::span<const ItemOption> options = candidate.UsedOptions();
    const std::size_t shown = std::min(options.size(), OptionLists_.size());
    std::vector<std::string> chosen;
    for (std::size_t k = 0; k < shown && IsVariant(options[k]); ++k) {
        const std::optional<std::size_t> index = ChosenIndex(k, options[k]);
        chosen.push_back(index ? ChoiceTextUtf8(options[k], *index) : std::string());
    }
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        QComboBox* list = OptionLists_[k];
        auto* model = qobject_cast<QStandardItemModel*>(list->model());
        const ItemOption& option = options[k];
        if (model == nullptr || static_cast<std::size_t>(list->count()) != option.ChoiceValues.size() + 1)
            continue;
        for (std::size_t c = 0; c < option.ChoiceValues.size(); ++c) {
            const VariantValueState state = StateOfVariantValue(
                candidate, chosen, k, ChoiceTextUtf8(option, c), &core::ItemSku::ValuesUtf8);
            const int row = static_cast<int>(c) + 1;
            list->setItemText(row, ShownChoice(option, c) + (state.soldOut ? U(kSoldOutMark) : QString()));
            model->item(row)->setEnabled(state.offered);
        }
    }
}

void CAddItemDialog::ShowPage() { OpenWebAddress(FromQString(Url_->text())); }

void CAddItemDialog::AcceptUrl(const std::string& url) {
    StopReading();  // the newer address replaces a read still running
    SetUrlText(ToQString(url));
    raise();
    activateWindow();
    GetItemInfo();
}

void CAddItemDialog::SetOrderTime(std::int64_t time) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
    OrderDate_->setDate(local.date());
    OrderTimeOfDay_->setTime(local.time());
}

std::int64_t CAddItemDialog::ComposedOrderTime() const {
    const QDate date = OrderDate_->date();
    const QTime time = OrderTimeOfDay_->time();
    const CivilTime civil{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    return LocalTimeToEpoch(civil).value_or(0);
}

void CAddItemDialog::OnOk() {
    if (Selected_ < 0) return;
    const OrderItem& candidate = Candidates_[static_cast<std::size_t>(Selected_)];
    core::MergeInto(candidate, Result);
    Result.OrderTime = ComposedOrderTime();
    Result.URL = FromQString(Url_->text());
    Result.Name = FromQString(ItemName_->currentText());
    Result.OrderCnt = LeadingDecimal(Quantity_->text());
    if (!ChangeMode) {
        const std::span<ItemOption> options = Result.UsedOptions();
        std::vector<std::size_t> variants;  // the chosen value of each variant selector
        bool everyVariant = true;
        for (std::size_t k = 0; k < options.size(); ++k) {
            const std::optional<std::size_t> chosen =
                k < OptionLists_.size() ? ChosenIndex(k, options[k]) : std::nullopt;
            options[k].Value = chosen ? options[k].ChoiceValues[*chosen] : std::string();
            if (IsVariant(options[k])) {
                everyVariant = everyVariant && chosen.has_value();
                if (chosen) variants.push_back(*chosen);
            }
        }
        // The combination by the labels whole, so that the order finds it again by its id.
        const core::ItemSku* sku = everyVariant ? FindSkuOfChoices(candidate, variants) : nullptr;
        Result.VariantId = sku != nullptr ? sku->VariantId : std::string();
    }
    std::optional<OrderEntryRefusal> refusal =
        CheckOrderEntry(Orders_, ChangeIndex, Result.OrderTime, Result.OrderCnt, Clock_.Now());
    // A change keeps the item and its options as they are.
    if (!refusal && !ChangeMode) refusal = CheckItemChoices(candidate, Result);
    if (refusal) {
        Tell(this, ToQString(DescribeOrderEntryRefusal(*refusal, candidate, Result)), U("確認"));
        if (*refusal == OrderEntryRefusal::QuantityOutOfRange) Quantity_->setFocus();
        return;
    }
    accept();
}

void CAddItemDialog::StepQuantity(int delta) {
    const int value =
        std::clamp(LeadingDecimal(Quantity_->text()) + delta, core::kMinOrderCnt, core::kMaxOrderCnt);
    Quantity_->setText(QString::number(value));
}

bool CAddItemDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Quantity_ && event->type() == QEvent::KeyPress && QuantitySpin_->isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepQuantity(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kiboro

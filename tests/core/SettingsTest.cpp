/*
 * Loads settings files into AppSettings and an OrderTable and stores both back. The load tests
 * read fixtures or small files written to a temporary folder, and look at defaults, odd numbers,
 * untidy text and paths that cannot be read. The store tests run the three store modes with a fake
 * window that supplies the rectangle and column widths, then compare the file's bytes or its
 * parsed keys. Many of them load first and store afterwards, so what a load drops is also missing
 * from a later full rewrite. The last tests cover failed writes and missing folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TestFiles.h"
#include "core/AppSettings.h"
#include "core/IniFile.h"
#include "core/PasswordScramble.h"

namespace kiboro::core {
namespace {

using testing_files::Fixture;
using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;

// The main window as a store sees it, set up per test.
struct FakeLayout : LayoutSource {
    bool minimized = false;
    // The order is left, top, right, bottom: this is stored as LEFT=1, TOP=2, RIGHT=3, BOTTOM=4.
    // All four numbers differ, so a swapped edge shows up in the file.
    Rect rect{1, 2, 3, 4};
    bool startupDone = true;
    // An empty optional stands for a window without a list; the store then leaves the column keys
    // as they are.
    std::optional<ColumnWidthArray> columns = ColumnWidthArray{11, 22, 33, 44};
    bool IsMinimized() const override { return minimized; }
    Rect MainWindowRect() const override { return rect; }
    bool StartupDone() const override { return startupDone; }
    std::optional<ColumnWidthArray> ColumnWidths() const override { return columns; }
};

struct Loaded {
    AppSettings settings;
    OrderTable table;
};

Loaded LoadOk(const std::filesystem::path& file) {
    Loaded loaded;
    const auto error = LoadSettings(file, loaded.settings, loaded.table);
    // An EXPECT is used because gtest's ASSERT macros cannot return from a function that has a
    // return value; after a failure the caller goes on with whatever was loaded. The reason is
    // streamed only when the check fails, so the empty optional is not dereferenced.
    EXPECT_FALSE(error) << error->reason;
    return loaded;
}

TEST(SettingsLoad, MissingFileGivesDefaultsAndNoError) {
    TempDir dir;
    const Loaded l = LoadOk(dir / "kiboro.dat");
    EXPECT_EQ(l.settings.Agree, 0);
    EXPECT_EQ(l.settings.UserID, "");
    EXPECT_EQ(l.settings.Password, "");
    EXPECT_EQ(l.settings.TopFlg, 0);
    EXPECT_EQ(l.settings.Minimize, 0);
    EXPECT_EQ(l.settings.ShowOrderWindow, 0);
    EXPECT_EQ(l.settings.UseQuickOrder, 1);
    EXPECT_EQ(l.settings.AutoOrderSelectPaymentNo, 1);
    EXPECT_EQ(l.settings.AutoOrderSelectDeliveryNo, 1);
    EXPECT_EQ(l.settings.MainRect, Rect{});
    EXPECT_EQ(l.settings.OrderWindowRect, Rect{});
    EXPECT_EQ(l.settings.ColumnWidths, (ColumnWidthArray{120, 0, 60, 120}));
    EXPECT_EQ(l.table.UsedCount(), 0);
    // Loading a missing file must not create it.
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(SettingsLoad, FileFromTheOriginalPlatform) {
    const Loaded l = LoadOk(Fixture("full.dat"));
    EXPECT_EQ(l.settings.Agree, 1);
    EXPECT_EQ(l.settings.UserID, "user@example.jp");
    // The file holds the password scrambled; the load gives back its plain bytes, double-byte
    // character included.
    EXPECT_EQ(l.settings.Password, "pw\x82\xA0");
    EXPECT_EQ(l.settings.TopFlg, 1);
    EXPECT_EQ(l.settings.ShowOrderWindow, 1);
    EXPECT_EQ(l.settings.UseQuickOrder, 0);
    EXPECT_EQ(l.settings.AutoOrderSelectPaymentNo, 2);
    EXPECT_EQ(l.settings.AutoOrderSelectDeliveryNo, 3);
    EXPECT_EQ(l.settings.MainRect, (Rect{20, 10, 620, 410}));
    // Negative edges are valid, as a window can lie left of or above the main screen, so they must
    // load unchanged.
    EXPECT_EQ(l.settings.OrderWindowRect, (Rect{-1200, -5, -200, 700}));
    EXPECT_EQ(l.settings.ColumnWidths, (ColumnWidthArray{100, 250, 50, 140}));
    ASSERT_EQ(l.table.UsedCount(), 2);
    const OrderItem& first = l.table.Item(0);
    EXPECT_EQ(first.ID, "shop-a:10000001");
    EXPECT_EQ(first.Name, "\x8f\xa4\x95\x69 A");
    EXPECT_EQ(first.Price, "1,980\x89\x7e");
    EXPECT_EQ(first.OrderCnt, 2);
    EXPECT_EQ(first.OrderTime, 1798761600);
    EXPECT_EQ(first.Started, 0);
    ASSERT_EQ(first.OptionCount, 2);
    EXPECT_EQ(first.Options[0].Type, "select");
    EXPECT_EQ(first.Options[0].Name, "color");
    EXPECT_EQ(first.Options[0].Value, "\x90\xd4");
    EXPECT_EQ(first.Options[1].Type, "radio");
    EXPECT_EQ(l.table.Item(1).Status,
              "\x8e\xa9\x93\xae\x92\x8d\x95\xb6\x82\xaa\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd");
}

TEST(SettingsLoad, ColumnZeroRestoresAllFourWidths) {
    // All four defaults are expected, not the file's other widths with only the first one
    // replaced.
    EXPECT_EQ(LoadOk(Fixture("column0-zero.dat")).settings.ColumnWidths, (ColumnWidthArray{120, 0, 60, 120}));
}

TEST(SettingsLoad, QuantityAndTimeRules) {
    const Loaded l = LoadOk(Fixture("ordercnt.dat"));
    // An ASSERT, because the loop below reads items 0 to 6 and must not run on a shorter table.
    ASSERT_EQ(l.table.UsedCount(), 7);
    struct Row {
        const char* what;
        std::int32_t count;
        std::int64_t time;
    };
    // The rows stand in the order of the fixture's orders. Leading digits count, so 5x gives 5 and
    // a time of 12x gives 12. A quantity of 100, a negative one, a word or a missing key falls
    // back to 1, while 99 is still accepted. A time that does not start with a number becomes 0.
    const Row expected[] = {{"5x loads 5", 5, 0},       {"100 loads 1", 1, 0},
                            {"-3 loads 1", 1, 0},       {"abc loads 1", 1, 0},
                            {"missing loads 1", 1, 0},  {"99 and time 12x", 99, 12},
                            {"time not a number", 1, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(l.table.Item(i).OrderCnt, expected[i].count) << expected[i].what;
        EXPECT_EQ(l.table.Item(i).OrderTime, expected[i].time) << expected[i].what;
    }
}

TEST(SettingsLoad, LineEndsOfEveryKind) {
    for (const char* name : {"lf-only.dat", "cr-only.dat"}) {
        const Loaded l = LoadOk(Fixture(name));
        EXPECT_EQ(l.settings.Agree, 1) << name;
        EXPECT_EQ(l.table.UsedCount(), 1) << name;
    }
    // The exact ID shows that no line-end byte stays attached to a value when a lone CR ends the
    // line.
    EXPECT_EQ(LoadOk(Fixture("cr-only.dat")).table.Item(0).ID, "cr-item");
}

TEST(SettingsLoad, UntidyFile) {
    const Loaded l = LoadOk(Fixture("untidy.dat"));
    EXPECT_EQ(l.settings.UserID, "quoted user");  // the key before any section is not read
    EXPECT_EQ(l.settings.Agree, 1);               // first of the duplicate keys
    EXPECT_EQ(l.settings.TopFlg, 1);              // single quotes removed
    EXPECT_EQ(l.settings.Minimize, 0);            // the second [Setting] is never read
    ASSERT_EQ(l.table.UsedCount(), 1);
    EXPECT_EQ(l.table.Item(0).ID, "first");
}

TEST(SettingsLoad, EmptyIdEndsTheOrdersAndSectionZeroIsNoOrder) {
    // An empty ID is treated as the end of the list, so no order with an empty ID gets into the
    // table.
    EXPECT_EQ(LoadOk(Fixture("empty-id.dat")).table.UsedCount(), 0);
    const Loaded l = LoadOk(Fixture("section-zero.dat"));
    // Orders are counted from section [1], which becomes item 0 of the table; a section [0]
    // neither loads nor shifts the others.
    ASSERT_EQ(l.table.UsedCount(), 1);
    EXPECT_EQ(l.table.Item(0).ID, "one");
}

TEST(SettingsLoad, BinaryGarbageLoadsDefaults) {
    // LoadOk also expects that no error is returned: content that makes no sense is treated like a
    // missing file, not like an unreadable one.
    const Loaded l = LoadOk(Fixture("garbage.dat"));
    EXPECT_EQ(l.settings.UseQuickOrder, 1);
    EXPECT_EQ(l.table.UsedCount(), 0);
}

TEST(SettingsLoad, LongTextsAreCutWithoutSplittingACharacter) {
    TempDir dir;
    // The text is 1024 bytes long. A cut at 1023 would keep the lead byte 82 without its second
    // byte, so the whole character is dropped and 1022 bytes remain.
    std::string name =
        std::string(1022, 'a') + "\x82\xA0";  // the double-byte character spans bytes 1023 and 1024
    WriteBytes(dir / "s.dat",
               "[Setting]\r\nUserID=" + std::string(3000, 'u') + "\r\n[1]\r\nID=x\r\nName=" + name + "\r\n");
    const Loaded l = LoadOk(dir / "s.dat");
    // The user ID has a larger limit than the name: 3000 bytes are cut to 2047, and single-byte
    // text fills the limit completely.
    EXPECT_EQ(l.settings.UserID.size(), 2047u);
    EXPECT_EQ(l.table.Item(0).Name, std::string(1022, 'a'));
}

TEST(SettingsLoad, ReloadForgetsEarlierOrders) {
    Loaded l = LoadOk(Fixture("full.dat"));
    // Set by hand to mark the old item: a reload that only wrote the file's keys over it would
    // leave the mark in place.
    l.table.Item(0).Started = 1;
    // The result is an optional error, so a false result means success. The same holds for
    // StoreSettings in the tests below.
    ASSERT_FALSE(LoadSettings(Fixture("section-gap.dat"), l.settings, l.table));
    EXPECT_EQ(l.table.UsedCount(), 2);
    EXPECT_EQ(l.table.Item(0).Started, 0);
    // The first order of full.dat had two options, and none of them may show through in the new
    // item.
    EXPECT_EQ(l.table.Item(0).OptionCount, 0);
}

TEST(SettingsLoad, UnreadablePathIsAnErrorAndChangesNothing) {
    TempDir dir;
    AppSettings settings;
    settings.UserID = "kept";
    OrderTable table;
    // A folder exists but cannot be read as a file. Unlike a missing file, which gives defaults,
    // this has to be reported.
    const auto error = LoadSettings(dir.Path(), settings, table);
    ASSERT_TRUE(error);
    EXPECT_NE(error->reason.find(dir.Path().string()), std::string::npos);
    // The caller's settings may be changed only by a load that succeeds, so the old user ID must
    // still be here.
    EXPECT_EQ(settings.UserID, "kept");
    // A device is no settings file, and one like /dev/zero would never end.
    const auto device = LoadSettings("/dev/zero", settings, table);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->reason, "Cannot read \"/dev/zero\": it is not a regular file.");
}

TEST(SettingsLoad, FileWithoutReadPermissionIsAnError) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    AppSettings settings;
    OrderTable table;
    WriteBytes(dir / "locked.dat", "[Setting]\r\nAgree=1\r\n");
    // The permissions are removed after the write, since writing the file needs them.
    chmod((dir / "locked.dat").c_str(), 0);
    EXPECT_TRUE(LoadSettings(dir / "locked.dat", settings, table));
}

TEST(SettingsLoad, FiftyMegabyteFile) {
    TempDir dir;
    std::string big = "[Setting]\r\nUserID=big\r\n[1]\r\nID=only\r\n";
    // One block is 4012 bytes long, so about 13,000 sections with the same name and very long keys
    // follow the real ones. They must neither hide the values at the start nor count as orders.
    const std::string filler = "[junk]\r\n" + std::string(4000, 'j') + "=1\r\n";
    while (big.size() < 50u * 1024 * 1024) big += filler;
    WriteBytes(dir / "big.dat", big);
    const Loaded l = LoadOk(dir / "big.dat");
    EXPECT_EQ(l.settings.UserID, "big");
    EXPECT_EQ(l.table.UsedCount(), 1);
}

// --- storing ---

Loaded Sample() {
    Loaded l;
    l.settings.Agree = 1;
    l.settings.UserID = "me";
    l.settings.Password = "pw";
    l.settings.MainRect = {5, 6, 7, 8};
    // Kept in the settings, while the main window's rectangle comes from the layout when it is
    // stored; the tests tell the two sources apart by their numbers.
    l.settings.OrderWindowRect = {-10, 20, 300, 400};
    OrderItem item;
    item.ID = "shop:1";
    item.URL = "https://item.localhost/shop/1/";
    item.Name = "\x8f\xa4\x95\x69";
    item.Price = "100";
    item.OrderCnt = 3;
    item.OrderTime = 4102444800;  // beyond 2038: needs 64 bits
    // The fields begin with type, name and value, whereas the file writes type, value and name.
    item.Options[0] = {"select", "color", "red", {}, {}};
    item.Options[1] = {"select", "size", "", {}, {}};  // no choice: not stored
    item.Options[2] = {"radio", "wrap", "yes", {}, {}};
    // The count includes the option without a choice. The store closes the gap, so the third
    // option is written with the prefix Option2.
    item.OptionCount = 3;
    l.table.AddItem(item);
    return l;
}

TEST(SettingsStore, FullRewriteWritesEveryKeyInItsOrder) {
    TempDir dir;
    Loaded l = Sample();
    FakeLayout layout;
    ASSERT_FALSE(StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table, layout));
    // The main rectangle is FakeLayout's 1, 2, 3, 4 and not the 5, 6, 7, 8 of Sample, because the
    // window is open and not minimized. The order window's rectangle comes from the settings. Each
    // edge is written in the order TOP, LEFT, RIGHT, BOTTOM.
    const std::string expected =
        "[Setting]\r\nAgree=1\r\nUserID=me\r\nPassword=" + ScramblePassword("pw") +
        "\r\nTopFlg=0\r\nMinimize=0\r\nShowOrderWindow=0\r\nUseQuickOrder=1\r\nAutoOrderSelectPaymentNo=1\r\n"
        "AutoOrderSelectDeliveryNo=1\r\nTOP=2\r\nLEFT=1\r\nRIGHT=3\r\nBOTTOM=4\r\n"
        "COLUMN0=11\r\nCOLUMN1=22\r\nCOLUMN2=33\r\nCOLUMN3=44\r\n"
        "[AutoOrderSetting]\r\nTOP=20\r\nLEFT=-10\r\nRIGHT=300\r\nBOTTOM=400\r\n"
        "[1]\r\nID=shop:1\r\nURL=https://item.localhost/shop/1/"
        "\r\nName=\x8f\xa4\x95\x69\r\nShopURL=\r\nShopName=\r\n"
        "Status=\r\nPrice=100\r\nOrderCnt=3\r\nOrderTime=4102444800\r\n"
        "Option1_Type=select\r\nOption1_Value=red\r\nOption1_Name=color\r\n"
        "Option2_Type=radio\r\nOption2_Value=yes\r\nOption2_Name=wrap\r\n";
    EXPECT_EQ(ReadBytes(dir / "kiboro.dat"), expected);
    // A store also changes the settings passed to it: the widths read from the window are copied
    // into them.
    EXPECT_EQ(l.settings.ColumnWidths, (ColumnWidthArray{11, 22, 33, 44}));
}

// An order of today's item pages stores its variant choice as one option per selector (label and
// value label) and its design after them; it loads and stores back byte for byte, beside a classic
// order that stays as it was.
TEST(SettingsStore, VariantOptionsLoadAndStoreBackByteForByte) {
    const std::string color = "\x83\x4a\x83\x89\x81\x5b";         // カラー
    const std::string navy = "\x83\x6c\x83\x43\x83\x72\x81\x5b";  // ネイビー
    const std::string size = "\x83\x54\x83\x43\x83\x59";          // サイズ
    // The rectangle and the widths in this text equal FakeLayout's defaults. A full rewrite takes
    // them from the window, so other numbers here would make the byte comparison at the end fail.
    const std::string file =
        "[Setting]\r\nAgree=1\r\nUserID=me\r\nPassword=" + ScramblePassword("pw") +
        "\r\nTopFlg=0\r\nMinimize=0\r\nShowOrderWindow=0\r\nUseQuickOrder=1\r\nAutoOrderSelectPaymentNo=1\r\n"
        "AutoOrderSelectDeliveryNo=1\r\nTOP=2\r\nLEFT=1\r\nRIGHT=3\r\nBOTTOM=4\r\n"
        "COLUMN0=11\r\nCOLUMN1=22\r\nCOLUMN2=33\r\nCOLUMN3=44\r\n"
        "[AutoOrderSetting]\r\nTOP=20\r\nLEFT=-10\r\nRIGHT=300\r\nBOTTOM=400\r\n"
        "[1]\r\nID=shop:1\r\nURL=https://item.localhost/shop/1/\r\nName=a\r\nShopURL=shop\r\nShopName=s\r\n"
        "Status=\r\nPrice=100\r\nOrderCnt=3\r\nOrderTime=4102444800\r\n"
        "Option1_Type=select\r\nOption1_Value=red\r\nOption1_Name=color\r\n"
        "[2]\r\nID=10000101\r\nURL=https://item.localhost/shop/tee/"
        "\r\nName=b\r\nShopURL=shop\r\nShopName=s\r\n"
        "Status=\r\nPrice=1,980\r\nOrderCnt=1\r\nOrderTime=4102448400\r\n"
        "Option1_Type=variant\r\nOption1_Value=" +
        navy + "\r\nOption1_Name=" + color +
        "\r\n"
        "Option2_Type=variant\r\nOption2_Value=M\r\nOption2_Name=" +
        size + "\r\nDesign=app\r\n";
    TempDir dir;
    WriteBytes(dir / "kiboro.dat", file);
    Loaded l = LoadOk(dir / "kiboro.dat");
    ASSERT_EQ(l.table.UsedCount(), 2);
    const OrderItem& tee = l.table.Item(1);
    ASSERT_EQ(tee.OptionCount, 2);
    EXPECT_EQ(tee.Options[0].Type, "variant");
    EXPECT_EQ(tee.Options[0].Name, color);
    EXPECT_EQ(tee.Options[0].Value, navy);
    EXPECT_EQ(tee.Options[1].Name, size);
    EXPECT_EQ(tee.Options[1].Value, "M");
    EXPECT_EQ(tee.Design, PageDesign::App);
    // The first order has no Design key, which loads as Classic, and a classic order is stored
    // without that key.
    EXPECT_EQ(l.table.Item(0).Design, PageDesign::Classic);
    // What else the page tells is not stored.
    OrderItem& read = l.table.Item(1);
    // These fields are filled after the load, so if the store wrote one of them, the file would no
    // longer equal the text it came from.
    read.Skus = {{"v-navy-M", {navy, "M"}, false}};
    read.Buyable = ItemBuyable::Yes;
    read.ItemNumber = "TS-1";
    read.SaleNotice = "x";
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table, FakeLayout{}));
    EXPECT_EQ(ReadBytes(dir / "kiboro.dat"), file);
}

// The chosen combination's id follows the design, only where an order has one, with the page's bytes
// as they are (UTF-8, which CP932 labels cannot hold whole); the order without one beside it keeps
// its keys as before.
TEST(SettingsStore, VariantIdFollowsTheDesignAndKeepsItsBytes) {
    const std::string navyHeart = "\x83\x6c\x83\x43\x83\x72\x81\x5b?";  // ネイビー❤ as CP932 holds it
    const std::string variantId = "v-\xe3\x83\x8d\xe2\x9d\xa4-M";       // v-ネ❤-M in UTF-8
    const std::string order =
        "\r\nName=b\r\nShopURL=shop\r\nShopName=s\r\nStatus=\r\nPrice=1,980\r\nOrderCnt=1\r\n"
        "OrderTime=4102448400\r\nOption1_Type=variant\r\nOption1_Value=" +
        navyHeart + "\r\nOption1_Name=color\r\nDesign=app\r\n";
    // Empty values and zero edges are written as keys too and not left out, so this text needs all
    // of them to come back unchanged.
    const std::string file =
        "[Setting]\r\nAgree=1\r\nUserID=\r\nPassword=\r\nTopFlg=0\r\nMinimize=0\r\n"
        "ShowOrderWindow=0\r\nUseQuickOrder=1\r\nAutoOrderSelectPaymentNo=1\r\n"
        "AutoOrderSelectDeliveryNo=1\r\nTOP=2\r\nLEFT=1\r\nRIGHT=3\r\nBOTTOM=4\r\n"
        "COLUMN0=11\r\nCOLUMN1=22\r\nCOLUMN2=33\r\nCOLUMN3=44\r\n"
        "[AutoOrderSetting]\r\nTOP=0\r\nLEFT=0\r\nRIGHT=0\r\nBOTTOM=0\r\n"
        "[1]\r\nID=10000101\r\nURL=https://item.localhost/shop/tee/" +
        order + "VariantId=" + variantId +
        "\r\n"
        "[2]\r\nID=10000101\r\nURL=https://item.localhost/shop/tee2/" +
        order;
    TempDir dir;
    WriteBytes(dir / "kiboro.dat", file);
    Loaded l = LoadOk(dir / "kiboro.dat");
    // Both orders have the same ID and still have to load as two entries.
    ASSERT_EQ(l.table.UsedCount(), 2);
    EXPECT_EQ(l.table.Item(0).VariantId, variantId);
    EXPECT_EQ(l.table.Item(0).Options[0].Value, navyHeart) << "the labels stay as they were stored";
    EXPECT_EQ(l.table.Item(1).VariantId, "");
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table, FakeLayout{}));
    EXPECT_EQ(ReadBytes(dir / "kiboro.dat"), file);
}

TEST(SettingsStore, FilesAreForTheOwnerOnly) {
    TempDir dir;
    WriteBytes(dir / "kiboro.dat", "[Setting]\r\n");
    // Starting from a file that others may read shows that a store also narrows the mode of an
    // existing file, not just that of a new one.
    chmod((dir / "kiboro.dat").c_str(), 0644);
    Loaded l = Sample();
    FakeLayout layout;
    // The partial store runs first, while the file still has the wide mode; the full rewrite then
    // has to keep the narrow one.
    for (StoreMode mode : {StoreMode::SettingsOnly, StoreMode::FullRewrite}) {
        ASSERT_FALSE(StoreSettings(dir / "kiboro.dat", mode, l.settings, l.table, layout));
        struct stat st {};
        ASSERT_EQ(stat((dir / "kiboro.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // No helper file may stay beside the settings after a store that succeeded.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kiboro.dat"});
}

TEST(SettingsStore, FullRewriteDropsSectionsBeyondTheLoadedOrders) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("section-gap.dat"), dir / "kiboro.dat");
    Loaded l = LoadOk(dir / "kiboro.dat");
    ASSERT_EQ(l.table.UsedCount(), 2);
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table, FakeLayout{}));
    const IniDocument doc = IniDocument::Parse(ReadBytes(dir / "kiboro.dat"));
    EXPECT_EQ(doc.Get("1", "ID"), "one");
    EXPECT_EQ(doc.Get("2", "ID"), "two");
    // Just the two orders in the table are written back, so a section after the gap is lost with
    // the full rewrite.
    EXPECT_FALSE(doc.Get("4", "ID"));
}

TEST(SettingsStore, SkippedOptionMovesUpAndIsStoredUnderTheNextPrefix) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("option-gap.dat"), dir / "kiboro.dat");
    Loaded l = LoadOk(dir / "kiboro.dat");
    ASSERT_EQ(l.table.Item(0).OptionCount, 2);
    // Item 1 of the array belongs to the prefix Option2. The load moves a later option into the
    // free place, so the file's own numbering is not kept in memory.
    EXPECT_EQ(l.table.Item(0).Options[1].Name, "wrap");
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table, FakeLayout{}));
    const IniDocument doc = IniDocument::Parse(ReadBytes(dir / "kiboro.dat"));
    EXPECT_EQ(doc.Get("1", "Option1_Value"), "red");
    EXPECT_EQ(doc.Get("1", "Option2_Value"), "gift");
    EXPECT_EQ(doc.Get("1", "Option2_Name"), "wrap");
    EXPECT_FALSE(doc.Get("1", "Option3_Value"));
}

TEST(SettingsStore, SettingsOnlyTouchesTheNineKeysAndNothingElse) {
    TempDir dir;
    // LEFT, COLUMN0 and the order's ID all differ from what FakeLayout and Sample hold (1, 11 and
    // shop:1), so a store that wrote more than its nine keys would be noticed. The comment line,
    // the foreign key and the blank line must stay as well.
    const std::string before =
        "; kept\r\n[Setting]\r\nLEFT=77\r\nagree=0\r\nCOLUMN0=99\r\nForeign=yes\r\n\r\n[1]\r\nID=keep-me\r\n";
    WriteBytes(dir / "kiboro.dat", before);
    Loaded l = Sample();
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::SettingsOnly, l.settings, l.table, FakeLayout{}));
    // The lower-case agree is matched without regard to case, gets its new value in place and
    // keeps its spelling. The eight keys that were not there go after the section's last key and
    // before the blank line.
    EXPECT_EQ(
        ReadBytes(dir / "kiboro.dat"),
        "; kept\r\n[Setting]\r\nLEFT=77\r\nagree=1\r\nCOLUMN0=99\r\nForeign=yes\r\nUserID=me\r\nPassword=" +
            ScramblePassword("pw") +
            "\r\nTopFlg=0\r\nMinimize=0\r\nShowOrderWindow=0\r\nUseQuickOrder=1\r\n"
            "AutoOrderSelectPaymentNo=1\r\nAutoOrderSelectDeliveryNo=1\r\n\r\n[1]\r\nID=keep-me\r\n");
}

// The keys the original platform's files lack: written after every other key of the section only
// while set (or already in the file), so the byte-exact tests above hold for files without them.
TEST(SettingsStore, AddedKeysFollowTheOthersAndOnlyWhileSet) {
    for (StoreMode mode : {StoreMode::FullRewrite, StoreMode::SettingsAndLayout, StoreMode::SettingsOnly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        const auto file = dir / "kiboro.dat";
        WriteBytes(file, "[Setting]\r\nAgree=1\r\n[1]\r\nID=keep-me\r\n");
        Loaded l = Sample();
        EXPECT_EQ(l.settings.HandOverToPerson, 1) << "on unless a file says otherwise";
        l.settings.ClockCorrection = 1;
        l.settings.PasswordInKeyring = 1;
        // This setting is on by default, so 0 is the value that has to reach the file; for the two
        // above it is 1.
        l.settings.HandOverToPerson = 0;
        ASSERT_FALSE(StoreSettings(file, mode, l.settings, l.table, FakeLayout{}));
        std::string bytes = ReadBytes(file);
        // Cuts out the first section with its last line end. Which section follows depends on the
        // mode, so the check looks at the end of this piece and not at the whole file.
        const std::string setting = bytes.substr(0, bytes.find("\r\n[", 1) + 2);
        EXPECT_TRUE(setting.ends_with("ClockCorrection=1\r\nPasswordInKeyring=1\r\nHandOverToPerson=0\r\n"))
            << setting;
        EXPECT_NE(bytes.find("\r\nPassword=\r\n"), std::string::npos) << "the password stays out of the file";

        Loaded back = LoadOk(file);
        EXPECT_EQ(back.settings.ClockCorrection, 1);
        EXPECT_EQ(back.settings.PasswordInKeyring, 1);
        EXPECT_EQ(back.settings.HandOverToPerson, 0);
        // The load reports the empty password as it stands and does not fetch it from anywhere
        // else.
        EXPECT_EQ(back.settings.Password, "");

        // Switched off again: the keys stay, at 0, and the password is back in the file.
        l.settings.ClockCorrection = 0;
        l.settings.PasswordInKeyring = 0;
        // The earlier store left the password in l untouched although it kept it out of the file,
        // so it can be written now. The keys are already in the file, which is why they are
        // written even at 0.
        ASSERT_FALSE(StoreSettings(file, StoreMode::SettingsOnly, l.settings, l.table, FakeLayout{}));
        back = LoadOk(file);
        EXPECT_EQ(back.settings.ClockCorrection, 0);
        EXPECT_EQ(back.settings.PasswordInKeyring, 0);
        EXPECT_EQ(back.settings.Password, "pw");
    }
}

TEST(SettingsStore, SettingsAndLayoutKeepsTheOrderSections) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("full.dat"), dir / "kiboro.dat");
    Loaded l = Sample();  // one order in memory; the file holds two
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::SettingsAndLayout, l.settings, l.table, FakeLayout{}));
    const std::string after = ReadBytes(dir / "kiboro.dat");
    const std::string original = ReadBytes(Fixture("full.dat"));
    // Everything from the first order section to the end must be the same bytes, so neither the
    // two orders of the file nor their formatting are replaced by the single order in memory.
    EXPECT_EQ(after.substr(after.find("[1]")), original.substr(original.find("[1]")));
    const IniDocument doc = IniDocument::Parse(after);
    // The main window's numbers come from FakeLayout and the order window's from Sample, and both
    // replace what the file held.
    EXPECT_EQ(doc.Get("Setting", "LEFT"), "1");
    EXPECT_EQ(doc.Get("Setting", "COLUMN3"), "44");
    EXPECT_EQ(doc.Get("AutoOrderSetting", "LEFT"), "-10");
}

TEST(SettingsStore, MinimizedWindowWritesTheRectangleStoredLast) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("full.dat"), dir / "kiboro.dat");
    Loaded l = Sample();
    FakeLayout layout;
    layout.minimized = true;
    layout.rect = {-32000, -32000, -31840, -31973};  // what a minimized window reports
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::SettingsAndLayout, l.settings, l.table, layout));
    const IniDocument doc = IniDocument::Parse(ReadBytes(dir / "kiboro.dat"));
    // The value is the one already in the file: neither the window's -32000 nor the 5 that Sample
    // has in memory.
    EXPECT_EQ(doc.Get("Setting", "LEFT"), "20");
    EXPECT_EQ(doc.Get("Setting", "BOTTOM"), "410");
    // The rectangle read from the file also replaces the one in memory, so a later store does not
    // bring back the old numbers.
    EXPECT_EQ(l.settings.MainRect, (Rect{20, 10, 620, 410}));
    // The order window's rectangle in memory (moved during an order) is kept, not read back.
    EXPECT_EQ(doc.Get("AutoOrderSetting", "LEFT"), "-10");
    EXPECT_EQ(l.settings.OrderWindowRect, (Rect{-10, 20, 300, 400}));
}

TEST(SettingsStore, BeforeStartupOnlyTheNineKeys) {
    TempDir dir;
    Loaded l = Sample();
    FakeLayout layout;
    // A full rewrite is asked for, but until startup is done it is narrowed to the nine keys: no
    // rectangle, no columns and no order, although Sample holds one.
    layout.startupDone = false;
    ASSERT_FALSE(StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table, layout));
    const IniDocument doc = IniDocument::Parse(ReadBytes(dir / "kiboro.dat"));
    EXPECT_EQ(doc.Get("Setting", "Agree"), "1");
    EXPECT_FALSE(doc.Get("Setting", "LEFT"));
    EXPECT_FALSE(doc.Get("AutoOrderSetting", "LEFT"));
    EXPECT_FALSE(doc.Get("1", "ID"));
}

TEST(SettingsStore, WithoutAListTheColumnKeysAreLeftAlone) {
    TempDir dir;
    WriteBytes(dir / "kiboro.dat", "[Setting]\r\nCOLUMN0=5\r\n");
    Loaded l = Sample();
    FakeLayout layout;
    layout.columns.reset();
    ASSERT_FALSE(
        StoreSettings(dir / "kiboro.dat", StoreMode::SettingsAndLayout, l.settings, l.table, layout));
    const IniDocument doc = IniDocument::Parse(ReadBytes(dir / "kiboro.dat"));
    // The old width stays and no further column key is added; the widths in the settings are not
    // used in place of the missing list.
    EXPECT_EQ(doc.Get("Setting", "COLUMN0"), "5");
    EXPECT_FALSE(doc.Get("Setting", "COLUMN1"));
}

// Without a window, every value of the file survives load and full store.
TEST(SettingsStore, FixedLayoutWritesBackWhatWasLoaded) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("full.dat"), dir / "kiboro.dat");
    Loaded l = LoadOk(dir / "kiboro.dat");
    // FixedLayout hands back the rectangle and widths just loaded. With FakeLayout the store would
    // write 1, 2, 3, 4 over the rectangle from the file.
    ASSERT_FALSE(StoreSettings(dir / "kiboro.dat", StoreMode::FullRewrite, l.settings, l.table,
                               FixedLayout(l.settings)));
    const IniDocument before = IniDocument::Parse(ReadBytes(Fixture("full.dat")));
    const IniDocument after = IniDocument::Parse(ReadBytes(dir / "kiboro.dat"));
    for (const char* key : {"Agree", "UserID", "TopFlg", "Minimize", "ShowOrderWindow", "UseQuickOrder",
                            "AutoOrderSelectPaymentNo", "AutoOrderSelectDeliveryNo", "TOP", "LEFT", "RIGHT",
                            "BOTTOM", "COLUMN0", "COLUMN1", "COLUMN2", "COLUMN3"}) {
        // The comparison is by key, so the order and spelling of lines may differ. Get returns an
        // optional, and a key that is missing from both files counts as equal.
        EXPECT_EQ(after.Get("Setting", key), before.Get("Setting", key)) << key;
    }
    for (const char* key : {"TOP", "LEFT", "RIGHT", "BOTTOM"}) {
        EXPECT_EQ(after.Get("AutoOrderSetting", key), before.Get("AutoOrderSetting", key)) << key;
    }
    for (const char* section : {"1", "2"}) {
        for (const char* key : {"ID", "URL", "Name", "ShopURL", "ShopName", "Status", "Price", "OrderCnt",
                                "OrderTime", "Option1_Type", "Option1_Value", "Option1_Name", "Option2_Type",
                                "Option2_Value", "Option2_Name"}) {
            EXPECT_EQ(after.Get(section, key), before.Get(section, key)) << section << ' ' << key;
        }
    }
    // The password is compared in its plain form, since the file holds it scrambled.
    EXPECT_EQ(UnscramblePassword(after.GetString("Setting", "Password")), "pw\x82\xA0");
}

// A store that fails part-way (full disk, read-only medium) must leave the previous file whole.
struct FailCase {
    const char* name;
    StoreMode mode;
    // How many bytes the writer lets through before it reports a full disk; 0 makes the very first
    // write fail.
    std::size_t bytesBeforeFailure;
};

class StoreFailureTest : public testing::TestWithParam<FailCase> {};

TEST_P(StoreFailureTest, OldFileStaysIntact) {
    TempDir dir;
    std::filesystem::copy_file(Fixture("full.dat"), dir / "kiboro.dat");
    const std::string original = ReadBytes(dir / "kiboro.dat");
    Loaded l = Sample();
    const auto error = StoreSettings(dir / "kiboro.dat", GetParam().mode, l.settings, l.table, FakeLayout{},
                                     testing_files::FailAfter(GetParam().bytesBeforeFailure));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "No space left on device.");
    // The bytes written before the failure must not have gone into the file itself, even when the
    // error comes late.
    EXPECT_EQ(ReadBytes(dir / "kiboro.dat"), original);
    // The partly written copy has to be gone as well, so that failed stores do not pile up files
    // in the folder.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kiboro.dat"});
}

// Each limit has to be smaller than the text that its mode writes, or the write would finish and
// no error would come. The names become part of the test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, StoreFailureTest,
    testing::Values(FailCase{"FullRewriteAtOnce", StoreMode::FullRewrite, 0},
                    FailCase{"FullRewriteHalfway", StoreMode::FullRewrite, 200},
                    FailCase{"SettingsAndLayoutHalfway", StoreMode::SettingsAndLayout, 300},
                    FailCase{"SettingsOnlyNearTheEnd", StoreMode::SettingsOnly, 700}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(SettingsStore, UnreadableFileIsNotOverwrittenByAPartialStore) {
    TempDir dir;
    // A folder with the file's name cannot be read as a file. A partial store needs the old
    // content to keep the keys it does not own, so it must give up and not start from an empty
    // file.
    std::filesystem::create_directory(dir / "kiboro.dat");
    Loaded l = Sample();
    EXPECT_TRUE(
        StoreSettings(dir / "kiboro.dat", StoreMode::SettingsOnly, l.settings, l.table, FakeLayout{}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "kiboro.dat"));
}

TEST(SettingsStore, MissingFolderIsCreatedForTheOwner) {
    TempDir dir;
    Loaded l = Sample();
    // Two levels are missing, so creating just the last folder would not be enough.
    const auto file = dir / "config" / "kiboro" / "kiboro.dat";
    ASSERT_FALSE(StoreSettings(file, StoreMode::FullRewrite, l.settings, l.table, FakeLayout{}));
    struct stat st {};
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    // Only the owner may enter the new folder, which is checked for the innermost of the two.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(LoadOk(file).table.Item(0).ID, "shop:1");
}

}  // namespace
}  // namespace kiboro::core

// Today's item pages: the island reader on small islands, the markup scan that finds the island and
// the page's words, and the page reader choosing between the island and the classic forms.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "item/ItemIsland.h"
#include "item/PageSource.h"
#include "item/RakutenIteminfoGetView.h"
#include "text/Cp932.h"
#include "text/SourceEncoding.h"

namespace kiboro {

using core::ItemBuyable;
using core::OrderItem;

namespace {

using testing_support::DocumentBuilder;
using testing_support::FakePage;
using Outcome = CRakutenIteminfoGetView::Outcome;

// Item fields are held in CP932 while this source is UTF-8, so expected texts pass through here
// before they are compared.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }
std::vector<std::string> Sjis(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* text : utf8) out.push_back(Utf8ToCp932(text));
    return out;
}

// An item with two selectors: red×L hidden, blue×M sold out, and a stock entry for a hidden variant.
constexpr const char* kItem = R"({
  "itemId": 10000101, "shopId": 400001, "manageNumber": "tee", "title": "Tシャツ<br>選べる",
  "pcFields": {"itemNumber": "TS-1"}, "inventoryType": "multiple",
  "variantSelectors": [
    {"key": "color", "label": "カラー", "values": [{"value": "red", "label": "レッド"}, {"value": "blue", "label": "ブルー"}]},
    {"key": "size", "label": "サイズ", "values": [{"value": "M", "label": "M"}, {"value": "L", "label": "L"}]}],
  "sku": [
    {"variantId": "v-red-M", "selectorValues": ["red", "M"], "hidden": false, "taxIncludedPrice": 1980},
    {"variantId": "v-red-L", "selectorValues": ["red", "L"], "hidden": true, "taxIncludedPrice": 9999},
    {"variantId": "v-blue-M", "selectorValues": ["blue", "M"], "hidden": false, "taxIncludedPrice": 1980},
    {"variantId": "v-blue-L", "selectorValues": ["blue", "L"], "hidden": false, "taxIncludedPrice": 2280}],
  "purchaseInfo": {
    "purchaseBySellType": {"normalPurchase": {"price": {"minPrice": 1980, "maxPrice": 2280}}, "purchaseCondition": "enabled"},
    "sku": [{"variantId": "v-blue-M", "newPurchaseSku": {"stockCondition": "sold-out", "quantity": 0}},
            {"variantId": "v-red-M", "newPurchaseSku": {"stockCondition": "few", "quantity": 2}}]}
})";

// Wraps an item the way the page does, beside a shop and a related item 999 that the reader must
// not take for the page's own. With at "newApi" the item sits at newApi.itemInfoSku; with any
// other value it sits at the second path, api.data.itemInfoSku.
std::string Island(const std::string& item, const std::string& at = "newApi") {
    const std::string shop =
        R"("shop": {"shopId": 400001, "shopName": "テスト商店", "shopUrl": "test-shop"})";
    const std::string related = R"("related": {"items": [{"itemId": 999, "title": "関連"}]})";
    if (at == "newApi") return "{" + related + "," + shop + R"(, "newApi": {"itemInfoSku": )" + item + "}}";
    return "{" + related + "," + shop + R"(, "api": {"data": {"itemInfoSku": )" + item + "}}}";
}

// text with the first from replaced by to; the fixture must hold from.
std::string With(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // An edit that finds nothing would leave the fixture as it was, and a case could then pass
    // without testing its change; the failure names the missing text. Only the first match is
    // replaced, so nested calls with the same from change one occurrence after the other.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> SkuIds(const OrderItem& item) {
    std::vector<std::string> ids;
    for (const core::ItemSku& sku : item.Skus) ids.push_back(sku.VariantId);
    return ids;
}

TEST(ItemIsland, ReadsTheItemItsVariantsAndTheirStock) {
    const std::optional<OrderItem> item = ReadItemIsland(Island(kItem));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->Design, core::PageDesign::App);
    EXPECT_EQ(item->ID, "10000101");
    EXPECT_EQ(item->Name, Sjis("Tシャツ<br>選べる")) << "the page reader takes the markup out";
    EXPECT_EQ(item->ShopURL, "test-shop");
    EXPECT_EQ(item->ShopName, Sjis("テスト商店"));
    EXPECT_EQ(item->ItemNumber, "TS-1");
    // Built from minPrice 1980 and maxPrice 2280 of the normal purchase; the hidden variant's 9999
    // plays no part.
    EXPECT_EQ(item->Price, Sjis("1,980円～2,280円"));
    EXPECT_EQ(item->Buyable, ItemBuyable::Yes);
    EXPECT_EQ(item->OrderCnt, 1);
    ASSERT_EQ(item->OptionCount, 2);
    EXPECT_EQ(item->Options[0].Type, "variant");
    EXPECT_EQ(item->Options[0].Name, Sjis("カラー"));
    EXPECT_EQ(item->Options[0].ChoiceValues, Sjis({"レッド", "ブルー"}));
    EXPECT_EQ(item->Options[0].ChoiceTexts, item->Options[0].ChoiceValues);
    EXPECT_EQ(item->Options[0].Value, "");
    EXPECT_EQ(item->Options[1].Name, Sjis("サイズ"));
    // The order is that of the item's own sku list. The stock list under purchaseInfo names
    // v-blue-M first, yet it is the second entry that comes out sold out below, so stock is
    // matched by variantId and not by position.
    EXPECT_EQ(SkuIds(*item), (std::vector<std::string>{"v-red-M", "v-blue-M", "v-blue-L"}))
        << "hidden left out";
    // selectorValues holds keys, here blue and M; the labels of the selectors' values take their
    // place.
    EXPECT_EQ(item->Skus[1].Values, Sjis({"ブルー", "M"}));
    EXPECT_FALSE(item->Skus[0].SoldOut) << "few left is not sold out";
    EXPECT_TRUE(item->Skus[1].SoldOut);
    // v-blue-L has no stock entry at all, and that does not count as sold out.
    EXPECT_FALSE(item->Skus[2].SoldOut);
}

struct FieldCase {
    const char* name;
    std::string island;
    std::string id;
    std::string price;  // UTF-8
    ItemBuyable buyable;
    std::vector<std::string> skus;
};

class ItemIslandFields : public testing::TestWithParam<FieldCase> {};

TEST_P(ItemIslandFields, AreReadOrLeftEmptyWithoutSpoilingTheRest) {
    const FieldCase& c = GetParam();
    const std::optional<OrderItem> item = ReadItemIsland(c.island);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->ID, c.id);
    EXPECT_EQ(item->Price, Sjis(c.price.c_str()));
    EXPECT_EQ(item->Buyable, c.buyable);
    EXPECT_EQ(SkuIds(*item), c.skus);
}

const std::vector<std::string> kAllSkus = {"v-red-M", "v-blue-M", "v-blue-L"};
// An item without selectors: its one variant carries no selectorValues and is still kept. itemId
// is text here and a number in kItem, and both are accepted. Equal minPrice and maxPrice give a
// single price, 1,200円, in place of a range.
const std::string kSingle = R"({"itemId": "10000102", "title": "マグ", "sku": [{"variantId": "single"}],
  "purchaseInfo": {"purchaseBySellType": {"normalPurchase": {"price": {"minPrice": 1200, "maxPrice": 1200}},
                   "purchaseCondition": "sold-out"}}})";

// With a text maxPrice the range is unusable and the price comes from the visible variants, 1980
// to 2280, without the hidden 9999. NoPriceAtAll edits from the inside out: minPrice becomes -1,
// the first 1980 of the sku list null, the next 1980 becomes 1.5 and the 2280 after it text, so no
// usable number is left and the price is empty. In MalformedCombinationsAreLeftOut each added
// entry fails in its own way, such as one value for two selectors or the unknown key green, and
// the good ones behind them still come through.
INSTANTIATE_TEST_SUITE_P(
    Islands, ItemIslandFields,
    testing::Values(
        FieldCase{"OnlyTheFallbackPath", Island(kItem, "api"), "10000101", "1,980円～2,280円",
                  ItemBuyable::Yes, kAllSkus},
        FieldCase{"FirstPathNoObject",
                  With(Island(kItem, "api"), R"("api")", R"("newApi": {"itemInfoSku": [1]}, "api")"),
                  "10000101", "1,980円～2,280円", ItemBuyable::Yes, kAllSkus},
        FieldCase{"SingleItemSoldOut", Island(kSingle), "10000102", "1,200円", ItemBuyable::No, {"single"}},
        FieldCase{"PriceFromTheVariantsWhenTheRangeIsMissing",
                  With(Island(kItem), R"("maxPrice": 2280)", R"("maxPrice": "2280")"), "10000101",
                  "1,980円～2,280円", ItemBuyable::Yes, kAllSkus},
        FieldCase{
            "NoPriceAtAll",
            With(With(With(With(Island(kItem), R"("minPrice": 1980)", R"("minPrice": -1)"), "1980}", "null}"),
                      "1980}", "1.5}"),
                 "2280}", "\"2280\"}"),
            "10000101", "", ItemBuyable::Yes, kAllSkus},
        FieldCase{"UnknownPurchaseCondition", With(Island(kItem), R"("enabled")", R"("later")"), "10000101",
                  "1,980円～2,280円", ItemBuyable::Unknown, kAllSkus},
        FieldCase{"PurchaseInfoOfAWrongKind",
                  With(Island(kItem), R"("purchaseInfo": {)", R"("purchaseInfo": [], "x": {)"), "10000101",
                  "1,980円～2,280円", ItemBuyable::Unknown, kAllSkus},
        FieldCase{
            "MalformedCombinationsAreLeftOut",
            With(
                Island(kItem), R"("sku": [)",
                R"("sku": [7, {"selectorValues": ["red", "M"]}, {"variantId": "short", "selectorValues": ["red"]},
                          {"variantId": "unknown", "selectorValues": ["green", "M"]},
                          {"variantId": "kinds", "selectorValues": [{"v": 1}, "M"]},
                          {"variantId": "nolist", "selectorValues": "red,M"},)"),
            "10000101", "1,980円～2,280円", ItemBuyable::Yes, kAllSkus},
        FieldCase{"SkuListNoArray",
                  With(Island(kItem), R"("sku": [)", R"("sku": {}, "was": [)"),
                  "10000101",
                  "1,980円～2,280円",
                  ItemBuyable::Yes,
                  {}}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A wrong kind empties that one field and leaves the item readable. The selector with the key
// color gets an empty name rather than its key, whereas the value red falls back to its key.
TEST(ItemIsland, TextsOfAWrongKindCountAsMissing) {
    std::string island = With(Island(kItem), R"("title": "Tシャツ<br>選べる")", R"("title": 5)");
    island = With(island, R"("shop": {"shopId")", R"("shop": "x", "was": {"shopId")");
    island = With(island, R"("itemNumber": "TS-1")", R"("itemNumber": null)");
    island = With(island, R"("label": "カラー")", R"("label": ["カラー"])");
    island = With(island, R"("label": "レッド")", R"("label": 0)");
    const std::optional<OrderItem> item = ReadItemIsland(island);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->Name, "");
    EXPECT_EQ(item->ShopURL, "");
    EXPECT_EQ(item->ShopName, "");
    EXPECT_EQ(item->ItemNumber, "");
    EXPECT_EQ(item->Options[0].Name, "");
    EXPECT_EQ(item->Options[0].ChoiceValues, (std::vector<std::string>{"red", Sjis("ブルー")}))
        << "a value without its label is shown by its key";
    EXPECT_EQ(item->Skus[0].Values, (std::vector<std::string>{"red", "M"}));
}

// Item options beside the variants, as the island may write them; each row one option list.
struct OptionCase {
    const char* name;
    std::string options;  // the JSON of customizationOptions
    // Per option read: its label, whether required, whether free text, its values (UTF-8).
    struct Read {
        std::string label;
        bool required;
        bool freeText;
        std::vector<std::string> values;
        bool operator==(const Read&) const = default;
    };
    std::vector<Read> read;
};

void PrintTo(const OptionCase::Read& r, std::ostream* os) {
    *os << r.label << (r.required ? " required" : "") << (r.freeText ? " free text" : "") << ":";
    for (const std::string& value : r.values) *os << " " << value;
}

class ItemIslandOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(ItemIslandOptions, AreReadAfterTheVariants) {
    const OptionCase& c = GetParam();
    // The options go in just before the first sku list, which is the item's own; the one under
    // purchaseInfo comes later in the text.
    const std::optional<OrderItem> item = ReadItemIsland(
        With(Island(kItem), R"("sku": [)", R"("customizationOptions": )" + c.options + R"(, "sku": [)"));
    ASSERT_TRUE(item.has_value());
    // subspan(2) below is undefined with fewer than two options, so the test has to stop here.
    ASSERT_GE(item->OptionCount, 2);
    EXPECT_EQ(item->Options[0].Type, "variant") << "the variants stay first";
    std::vector<OptionCase::Read> read;
    for (const core::ItemOption& option : item->UsedOptions().subspan(2)) {
        EXPECT_EQ(option.Type, "itemOption");
        EXPECT_EQ(option.Value, "");
        EXPECT_EQ(option.ChoiceTexts, option.ChoiceValues);
        std::vector<std::string> values;
        for (std::size_t k = 0; k < option.ChoiceValues.size(); ++k) {
            // The CP932 value is the lossy form of the UTF-8 text. Rows are compared in UTF-8,
            // where a sign that CP932 lacks is still visible.
            EXPECT_EQ(option.ChoiceValues[k], Utf8ToCp932(option.ChoiceTextsUtf8.at(k)));
            values.push_back(option.ChoiceTextsUtf8[k]);
        }
        read.push_back({Cp932ToUtf8(option.Name), option.Required, option.FreeText, values});
    }
    EXPECT_EQ(read, c.read);
}

// An entry becomes free text in two ways: by its type, in which case its selections are ignored
// (名入れ loses x), or because no selection can be read, as with {"v": 1} and 7. A number counts as a
// value, so 2 is read as "2", but required has to be a real true and the text "true" is not. The
// two hearts turn into the same ? in CP932 and stay apart only in the UTF-8 texts. An object in
// place of the list gives no options and leaves the item readable.
INSTANTIATE_TEST_SUITE_P(
    Options, ItemIslandOptions,
    testing::Values(
        OptionCase{
            "AsScrapersReadThem",
            R"([{"key": "ラッピング", "selections": [{"value": "希望しない"}, {"value": "希望する（+300円）"}]}])",
            {{"ラッピング", false, false, {"希望しない", "希望する（+300円）"}}}},
        OptionCase{
            "Required",
            R"([{"key": "ラッピング", "required": true, "selections": [{"value": "なし"}, {"value": 2}]}])",
            {{"ラッピング", true, false, {"なし", "2"}}}},
        OptionCase{"RequiredOfAWrongKindIsNot",
                   R"([{"key": "ラッピング", "required": "true", "selections": [{"value": "なし"}]}])",
                   {{"ラッピング", false, false, {"なし"}}}},
        OptionCase{"LabelOrDisplayNameOverTheKey",
                   R"([{"key": "wrap", "label": "ラッピング", "selections": [{"value": "なし"}]},
                       {"key": "bag", "label": {"ja": "x"}, "displayName": "袋", "selections": [{"value": "要"}]}])",
                   {{"ラッピング", false, false, {"なし"}}, {"袋", false, false, {"要"}}}},
        OptionCase{
            "FreeTextByItsType",
            R"([{"key": "名入れ", "inputType": "FREE_TEXT", "required": true, "selections": [{"value": "x"}]},
                       {"key": "メモ", "type": "freeText"}])",
            {{"名入れ", true, true, {}}, {"メモ", false, true, {}}}},
        OptionCase{"AnotherTypeIsAList",
                   R"([{"key": "色", "inputType": "SINGLE_SELECTION", "selections": [{"value": "赤"}]}])",
                   {{"色", false, false, {"赤"}}}},
        OptionCase{"FreeTextWithoutSelections",
                   R"([{"key": "名入れ", "required": true}, {"key": "刻印", "selections": [{"v": 1}, 7]}])",
                   {{"名入れ", true, true, {}}, {"刻印", false, true, {}}}},
        OptionCase{
            "ValuesCp932CannotHoldAreKeptWhole",
            R"([{"key": "ラッピング", "selections": [{"value": "ハート\u2764"}, {"value": "ハート\u2661"}]}])",
            {{"ラッピング", false, false, {"ハート❤", "ハート♡"}}}},
        OptionCase{
            "EntriesWithoutANameAreLeftOut",
            R"([7, {"selections": [{"value": "a"}]}, {"key": "", "label": ""}, {"key": "b", "selections": []}])",
            {{"b", false, true, {}}}},
        OptionCase{"NoList", R"({"key": "ラッピング"})", {}}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// A label that CP932 cannot hold reads as "?" there; the island's own label and the combination's id
// are kept whole, so that the combination is found by its id and its labels pressed as the page has them.
TEST(ItemIsland, ALabelWithAHeartAndItsVariantIdAreKeptWhole) {
    std::string island = With(Island(kItem), R"({"value": "blue", "label": "ブルー"})",
                              R"({"value": "navy\u2764", "label": "ネイビー\u2764"})");
    // The combination has to name the new key, or it would be left out like one with an unknown
    // value. v-blue-L still says blue and so no longer matches.
    island = With(island, R"(["blue", "M"])", R"(["navy\u2764", "M"])");
    island = With(island, R"("v-blue-M", "selectorValues")", R"("紺\u2764-M", "selectorValues")");
    // The id stands in both lists; changed in one alone, the sold-out entry would no longer reach
    // its variant.
    island = With(island, R"("v-blue-M", "newPurchaseSku")", R"("紺\u2764-M", "newPurchaseSku")");
    const std::optional<OrderItem> item = ReadItemIsland(island);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->Options[0].ChoiceValues, Sjis({"レッド", "ネイビー?"})) << "as CP932 holds it";
    EXPECT_EQ(item->Options[0].ChoiceTextsUtf8, (std::vector<std::string>{"レッド", "ネイビー❤"}));
    const core::ItemSku* navy = core::FindSku(*item, "紺❤-M");
    ASSERT_NE(navy, nullptr) << "the id as the island writes it";
    EXPECT_TRUE(navy->SoldOut) << "the stock list names it by the same id";
    EXPECT_EQ(navy->Values, Sjis({"ネイビー?", "M"}));
    // The labels come from the UTF-8 texts, not from Values, where this one reads ネイビー? and would
    // match no label on the page.
    EXPECT_EQ(core::VariantLabelsToPress(*item, "紺❤-M"), (std::vector<std::string>{"ネイビー❤", "M"}));
    EXPECT_EQ(core::VariantLabelsToPress(*item, "v-red-M"), (std::vector<std::string>{"レッド", "M"}));
    EXPECT_EQ(core::VariantLabelsToPress(*item, "v-red-L"), std::nullopt) << "hidden";
    EXPECT_EQ(core::VariantLabelsToPress(*item, "紺?-M"), std::nullopt) << "the id as CP932 would have it";
}

// The counterpart to the field cases: here the damage hits what an order cannot do without, the
// itemId or the selectors with their values and keys, or the island as a whole, and the reader
// returns no item instead of a partial one.
TEST(ItemIsland, AnIslandThatCannotTellWhatToOrderIsNoItem) {
    const struct {
        const char* name;
        std::string island;
    } cases[] = {
        {"not JSON", "{\"newApi\": "},
        {"cut off half-way", Island(kItem).substr(0, Island(kItem).size() / 2)},
        {"an array", "[" + Island(kItem) + "]"},
        {"no item at either path", With(Island(kItem), "newApi", "oldApi")},
        {"the item is no object", With(Island(kSingle), kSingle, "\"item\"")},
        {"no itemId", With(Island(kItem), R"("itemId": 10000101)", R"("item": 10000101)")},
        {"itemId not a code", With(Island(kItem), R"("itemId": 10000101)", R"("itemId": -1.5)")},
        {"itemId of a wrong kind", With(Island(kItem), R"("itemId": 10000101)", R"("itemId": true)")},
        {"selectors no list",
         With(Island(kItem), R"("variantSelectors": [)", R"("variantSelectors": {"a": [)")},
        {"a selector's values missing",
         With(Island(kItem), R"("values": [{"value": "red")", R"("vals": [{"value": "red")")},
        {"a value without its key", With(Island(kItem), R"({"value": "blue", )", "{")},
        {"nested past the reader's depth", Island(std::string(70, '[') + std::string(70, ']'))},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadItemIsland(c.island).has_value()) << c.name;
}

// Equal ends give one price, different ones a range with both ends written out. Commas group by
// three digits: 500 has none, 1234567 has two.
TEST(ItemIsland, PriceRangeIsWrittenAsTheClassicPriceIs) {
    EXPECT_EQ(FormatPriceRange(500, 500), Sjis("500円"));
    EXPECT_EQ(FormatPriceRange(1000, 12800), Sjis("1,000円～12,800円"));
    EXPECT_EQ(FormatPriceRange(1234567, 1234567), Sjis("1,234,567円"));
}

// --- the markup scan ---

TEST(PageSource, FindsOnlyTheScriptWithExactlyThatIdAndType) {
    // The type is compared without regard to case or surrounding spaces, so ' Application/JSON '
    // matches, while the id has to match whole: data-recommend does not pass for data. Script tags
    // inside a comment, another script's text or an attribute are no tags to the scan. A script
    // that is not closed yields the text up to the end of the page, but one whose opening tag is
    // cut off yields nothing.
    const struct {
        const char* name;
        std::string page;
        std::optional<std::string> text;
    } cases[] = {
        {"plain", R"(<p>x</p><script type="application/json" id="data">{"a":1}</script>)", R"({"a":1})"},
        {"attributes in any order, quoting and case",
         "<SCRIPT ID=data Type=' Application/JSON '>[1]</SCRIPT >", "[1]"},
        {"a look-alike id first",
         R"(<script type="application/json" id="data-recommend">1</script>)"
         R"(<script type="application/json" id="data">2</script>)",
         "2"},
        {"another type", R"(<script type="text/javascript" id="data">1</script>)", std::nullopt},
        {"no type", R"(<script id="data">1</script>)", std::nullopt},
        {"inside a comment", R"(<!-- <script type="application/json" id="data">1</script> -->)",
         std::nullopt},
        {"inside another script's text",
         R"(<script>var s = '<script type="application/json" id="data">1';</script>)", std::nullopt},
        {"in an attribute", R"(<div title='<script type="application/json" id="data">'>1</div>)",
         std::nullopt},
        {"never closed", R"(<script type="application/json" id="data">{"a":)", R"({"a":)"},
        {"the first of two",
         R"(<script type="application/json" id="data">1</script>)"
         R"(<script type="application/json" id="data">2</script>)",
         "1"},
        {"a tag cut off", R"(<script type="application/json" id="da)", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> found = FindScriptText(c.page, "data", "application/json");
        EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.text) << c.name;
    }
}

TEST(PageSource, TextOutsideScriptsAndCommentsOnly) {
    const auto holdsSale = [](std::string_view text) { return text.find("SALE") != std::string_view::npos; };
    // SALE appears four times and only the last counts: script text, comments and the title are
    // passed over, and the paragraph's text comes back without its surrounding white space.
    EXPECT_EQ(FindText("<script>'SALE'</script><!-- SALE --><title>SALE</title><p>\n  before SALE \n</p>",
                       holdsSale),
              "before SALE");
    EXPECT_EQ(FindText("<style>.SALE{}</style><p>none</p>", holdsSale), std::nullopt);
    // A less-than sign followed by a space opens no tag, so the text runs on through it.
    EXPECT_EQ(FindText("a < b SALE", holdsSale), "a < b SALE");
    // The id is found behind an unquoted attribute, matches only as a whole, and is not looked for
    // in script text.
    EXPECT_TRUE(HasElementWithId("<div class=x id=\"box\"></div>", "box"));
    EXPECT_FALSE(HasElementWithId("<div id=\"box-2\"></div><script>id=\"box\"</script>", "box"));
}

// --- the page reader with the island ---

constexpr const char* kItemUrl = "http://item.localhost:8123/test-shop/tee/";
constexpr const char* kBasket = "http://basket.step.localhost:8123/rms/mall/basket/vc";

core::Endpoints TestEndpoints() {
    core::Endpoints e;
    e.ItemHost = "item.localhost";
    e.OrderStepHost = "basket.step.localhost:8123";
    return e;
}

// A page (UTF-8 markup made EUC-JP, as the marketplace serves it) with a classic order form.
DocumentBuilder Page(const std::string& markup, bool classicForm = false) {
    DocumentBuilder doc;
    doc.Doc.source = EncodeDocumentText(markup, "EUC-JP");
    if (classicForm) {
        const int form = doc.Form(kBasket);
        // An id unlike the island's 10000101, so the ids read show which source was used.
        doc.Input(form, "item_id", "777");
    }
    return doc;
}

// json goes in as it is, so it must not hold a closing script tag, which would end the island
// early.
std::string IslandScript(const std::string& json, const char* id = "item-page-app-data") {
    return std::string("<script type=\"application/json\" id=\"") + id + "\">" + json + "</script>";
}

struct PageCase {
    const char* name;
    std::string markup;
    bool classicForm;
    Outcome outcome;
    std::vector<std::string> ids;
};

class ItemPageWithIsland : public testing::TestWithParam<PageCase> {};

TEST_P(ItemPageWithIsland, IsReadFromTheIslandAloneOrFails) {
    const PageCase& c = GetParam();
    FakePage page;
    test::ManualTimer timer;
    CRakutenIteminfoGetView view(page, timer, TestEndpoints());
    // StartRead() has to come before Complete(), which hands over the loaded page and its address;
    // the outcome and the records are read afterwards.
    view.StartRead(kItemUrl);
    page.Complete(Page(c.markup, c.classicForm).Doc, kItemUrl);
    EXPECT_EQ(view.HowEnded(), c.outcome);
    std::vector<std::string> ids;
    // Only the first RecordsInUse() entries of Records() belong to this page.
    for (int i = 0; i < view.RecordsInUse(); ++i)
        ids.push_back(view.Records()[static_cast<std::size_t>(i)].ID);
    EXPECT_EQ(ids, c.ids);
}

// An element whose presence tells the reader that an item should be there. With neither island nor
// form, the box turns an empty result into DataUnreadable.
const std::string kBox = R"(<div id="rakutenLimitedId_aroundCart"></div>)";

// An island with the right id decides alone: with a good one the form's 777 is ignored, and with a
// broken one the read fails although the form is there. Only when the id merely resembles the
// right one does the form count, giving 777. With no form either, the box makes the difference:
// DataUnreadable with it, Completed with no records without it.
INSTANTIATE_TEST_SUITE_P(
    Pages, ItemPageWithIsland,
    testing::Values(
        PageCase{"Island", kBox + IslandScript(Island(kItem)), false, Outcome::Completed, {"10000101"}},
        PageCase{"IslandAndAClassicForm",
                 kBox + IslandScript(Island(kItem)),
                 true,
                 Outcome::Completed,
                 {"10000101"}},
        PageCase{"BrokenIsland", kBox + IslandScript("{\"newApi\":{"), true, Outcome::DataUnreadable, {}},
        PageCase{"OnlyALookAlikeIslandAndAForm",
                 kBox + IslandScript(Island(kItem), "item-page-app-data-recommend"),
                 true,
                 Outcome::Completed,
                 {"777"}},
        PageCase{"OnlyALookAlikeIslandAndTheEmptyBox",
                 kBox + IslandScript(Island(kItem), "item-page-app-data-recommend"),
                 false,
                 Outcome::DataUnreadable,
                 {}},
        PageCase{"NoIslandNoBoxNoForm", "<p>nothing</p>", false, Outcome::Completed, {}}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(ItemPageWithIsland, NameWithoutMarkupAddressAndTheBeforeSaleWords) {
    FakePage page;
    test::ManualTimer timer;
    CRakutenIteminfoGetView view(page, timer, TestEndpoints());
    view.StartRead(kItemUrl);
    // The notice stands twice, first in a script and then in a paragraph with line breaks and
    // indentation; the text expected below is the paragraph's, trimmed.
    const std::string markup =
        "<h1>Tシャツ</h1><script>var t = '販売期間前です';</script>\n<p class=\"n--x1\">\n"
        "  販売期間前です</p>" +
        kBox + IslandScript(Island(kItem));
    page.Complete(Page(markup).Doc, kItemUrl);
    ASSERT_EQ(view.RecordsInUse(), 1);
    const OrderItem& item = view.Records()[0];
    // The line break tag in the title becomes a space. ReadItemIsland() itself leaves it in;
    // taking it out is the view's step.
    EXPECT_EQ(item.Name, Sjis("Tシャツ 選べる"));
    EXPECT_EQ(item.URL, kItemUrl);
    EXPECT_EQ(item.SaleNotice, Sjis("販売期間前です"));
    EXPECT_EQ(item.Design, core::PageDesign::App);

    CRakutenIteminfoGetView onSale(page, timer, TestEndpoints());
    onSale.StartRead(kItemUrl);
    // Here the words stand in a script alone and the page has no box; the island is enough to give
    // the item.
    page.Complete(Page("<script>'販売期間前です'</script>" + IslandScript(Island(kItem))).Doc, kItemUrl);
    ASSERT_EQ(onSale.RecordsInUse(), 1);
    EXPECT_EQ(onSale.Records()[0].SaleNotice, "") << "words in a script are not the page's";
}

}  // namespace
}  // namespace kiboro

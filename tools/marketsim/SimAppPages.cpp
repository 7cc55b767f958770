/*
 * Builds three script-driven pages as HTML text: the item page with its buy box, the sign-in, and
 * the basket with its order confirmation. A catalogue made once in memory supplies the items, and
 * the finders hand out pointers into it. A Render function takes a view with the state and
 * addresses of the moment, writes hashed class names and settings into one JSON config, and joins
 * markup, data and a script through ScriptCall; the browser then draws the controls. The item page
 * also carries the island, the JSON from which its script reads variants and stock. Elements and
 * data must precede the script that looks them up, because the scripts read them as soon as they
 * run.
 */
#include "SimAppPages.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

#include "SimEncoding.h"
#include "SimJson.h"

namespace kiboro::marketsim {
namespace {

// Sets just the four identifying fields; selectors, SKUs, options and the special-case flags stay
// at AppItem's defaults until the caller fills them in. An item needs at least one SKU before it
// is rendered, since RenderAppItemPage takes the first one's price.
AppItem NewItem(std::string manageNumber, std::int64_t itemId, std::string title, std::string itemNumber) {
    AppItem item;
    item.manageNumber = std::move(manageNumber);
    item.itemId = itemId;
    item.title = std::move(title);
    item.itemNumber = std::move(itemNumber);
    return item;
}

// Keep manage numbers and item ids unique when adding an item: both FindAppItem overloads return
// the first match, so a duplicate would be unreachable. The ids here run from 10000101 to
// 10000110.
std::vector<AppItem> MakeAppCatalogue() {
    // In a selector's values the first text is the code used in variant ids and in selectorValues,
    // the second the label a visitor sees. RenderCartPage translates the code back into the label,
    // so the codes here and in the SKUs must agree.
    const VariantSelector color{
        "color", "カラー", {{"red", "レッド"}, {"blue", "ブルー"}, {"white", "ホワイト"}}};
    const VariantSelector size{"size", "サイズ", {{"S", "Sサイズ"}, {"M", "Mサイズ"}, {"L", "Lサイズ"}}};
    // Colour × size: red×S 3 left, blue×L sold out, white×L not offered.
    const auto inColorsAndSizes = [&](std::string manageNumber, std::int64_t itemId, std::string title,
                                      std::string itemNumber, const std::string& variantPrefix) {
        AppItem item = NewItem(std::move(manageNumber), itemId, std::move(title), std::move(itemNumber));
        // The order of the selectors fixes the order of selectorValues in each SKU below: position
        // 0 is the colour, position 1 the size. The buy box script and RenderCartPage both match
        // the two lists by position.
        item.selectors = {color, size};
        for (const auto& c : color.values) {
            for (const auto& s : size.values) {
                // The id joins prefix and codes, so blue in M of app-variants becomes
                // "sim-ts-blue-M". Size L costs 2280 and the others 1980, which gives the item a
                // real price range, and the stock is 20 unless changed below.
                AppSku sku{variantPrefix + c.value + "-" + s.value,
                           {c.value, s.value},
                           s.value == "L" ? 2280 : 1980,
                           20};
                if (c.value == "red" && s.value == "S") sku.stock = 3;
                // A sold-out SKU stays in the data. With blue chosen, the L button still matches
                // one offered variant but none in stock, so the script disables it and marks it
                // 売り切れ.
                if (c.value == "blue" && s.value == "L") sku.stock = 0;
                // A hidden SKU is still written to the island, but FindSku does not return it.
                // With white chosen, L matches no offered variant, so its button is disabled
                // without the sold-out mark, unlike blue with L.
                if (c.value == "white" && s.value == "L") sku.hidden = true;
                item.skus.push_back(std::move(sku));
            }
        }
        return item;
    };
    AppItem variants = inColorsAndSizes("app-variants", 10000101, "テストTシャツ<br>カラー・サイズ選択",
                                        "SIM-TS-001", "sim-ts-");
    // An option is not part of the variant: it changes neither SKU nor price, but the script
    // refuses the add until a choice is made in its select.
    variants.optionSelects = {{"ラッピング", {"なし", "あり"}}};
    const AppItem withoutOptions = inColorsAndSizes(
        "app-socks", 10000108, "テストソックス<br>カラー・サイズ選択", "SIM-SK-001", "sim-sk-");
    // Two variants and three options: more choices than an order keeps.
    AppItem manyOptions = inColorsAndSizes("app-many-options", 10000110,
                                           "テストギフトセット<br>オプション多数", "SIM-GS-001", "sim-gs-");
    manyOptions.optionSelects = {
        {"ラッピング", {"なし", "あり"}}, {"のし", {"なし", "あり"}}, {"メッセージカード", {"なし", "あり"}}};

    const auto single = [](std::string manageNumber, std::int64_t itemId, std::string title,
                           std::string itemNumber, int price, int stock) {
        AppItem item = NewItem(std::move(manageNumber), itemId, std::move(title), std::move(itemNumber));
        // An item without selectors has one SKU with no selector values, for example
        // "sim-10000103". The script's check that every value matches is true for an empty list,
        // so this SKU counts as chosen without a click.
        item.skus = {{"sim-" + std::to_string(itemId), {}, price, stock}};
        return item;
    };
    AppItem presale = single("app-presale", 10000103, "限定スニーカー<br>数量限定", "SIM-SN-001", 12800, 10);
    // Marks the item whose page shows a notice and a sale period and whose cart button waits for
    // the view's start time; for other items the page passes a start of 0.
    presale.presale = true;
    AppItem lookAlike = single("app-lookalike", 10000104, "テストタオル", "SIM-TW-001", 800, 30);
    // Puts a second island, describing another shop's product, ahead of the real one on the page.
    lookAlike.lookAlike = true;
    AppItem noIsland = single("app-no-island", 10000105, "島のない商品", "SIM-NI-001", 500, 5);
    // The page then has no item data at all, so the script returns before drawing and the buy box
    // stays empty.
    noIsland.island = AppItem::Island::Missing;
    AppItem broken = single("app-broken-island", 10000106, "壊れた島の商品", "SIM-BI-001", 600, 5);
    // The island is there but cut in half, so parsing it throws. The script logs the error and
    // leaves the buy box empty, as it does for a missing island.
    broken.island = AppItem::Island::Broken;
    AppItem withForm =
        single("app-with-classic-form", 10000107, "テストバッグ<br>旧フォーム付き", "SIM-BG-001", 3980, 8);
    // Adds the classic order form to the page beside the script-drawn buy box, so both ways to
    // order are present at once.
    withForm.classicForm = true;
    // Two colours whose labels neither EUC-JP nor CP932 can hold, alike once either replaced them;
    // the island carries them as JSON escapes. The second is sold out.
    AppItem hearts = NewItem("app-hearts", 10000109, "テストパーカー<br>ハートカラー", "SIM-HP-001");
    // These labels reach the item page through the island alone, which is what lets them survive:
    // EscapeBeyondEucJp runs on the island and not on the rest of the page.
    hearts.selectors = {
        {"color", "カラー", {{"navy-heart", "ネイビー❤"}, {"navy-white-heart", "ネイビー♡"}}}};
    hearts.skus = {{"sim-hp-navy-heart", {"navy-heart"}, 4800, 5},
                   {"sim-hp-navy-white-heart", {"navy-white-heart"}, 4800, 0}};
    return {variants, single("app-single", 10000102, "テストマグカップ<br>単品", "SIM-MG-001", 1200, 50),
            presale,  lookAlike,
            noIsland, broken,
            withForm, withoutOptions,
            hearts,   manyOptions};
}

const std::vector<AppItem>& AppCatalogue() {
    // Built on the first call, and once even if two server threads ask together, as the language
    // guarantees for a function's static. Nothing changes it afterwards, so the pointers
    // FindAppItem returns into it stay valid while the simulator runs.
    static const std::vector<AppItem> catalogue = MakeAppCatalogue();
    return catalogue;
}

// json with every character that the EUC-JP page cannot carry written as a JSON escape (\u2764), as
// the marketplace's islands write them. Only strings hold characters beyond ASCII.
std::string EscapeBeyondEucJp(std::string_view json) {
    std::string out;
    for (std::size_t at = 0; at < json.size();) {
        // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0
        // two, below 0xF0 three, otherwise four. The input must be valid UTF-8 and the walk must
        // start on a character, because a continuation byte would be read as a lead byte.
        const auto lead = static_cast<unsigned char>(json[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view character = json.substr(at, length);
        // Advances by what substr really returned, not by length: when the text ends inside a
        // character, substr gives the shorter rest, and at stops exactly at the end instead of
        // passing it.
        at += character.size();
        // Utf8ToEucJp answering "?" is taken to mean that the character has no EUC-JP form. ASCII
        // is passed through before that test, so a question mark that really stands in the text is
        // not mistaken for a failure.
        if (length == 1 || Utf8ToEucJp(character) != "?") {
            out += character;
            continue;
        }
        // Keeps the payload bits of the lead byte, then adds six bits from each following byte.
        // For ❤, bytes E2 9D A4, the mask is 0xFF >> 4 = 0x0F and leaves 2; adding 0x1D gives 0x9D
        // and adding 0x24 gives 0x2764.
        char32_t code = lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < character.size(); ++i)
            code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
        // Writes one 16-bit unit as a backslash, u and four hex digits, highest digit first: the
        // shifts 12, 8, 4 and 0 keep leading zeros, which JSON requires.
        const auto escape = [&out](char32_t unit) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        };
        if (code < 0x10000) {
            escape(code);
        } else {
            // A JSON escape holds 16 bits, so a character from U+10000 up is written as a
            // surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give d83d
            // and its lower ten, 0x200, give de00.
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// "1,980"
std::string Yen(int price) {
    const std::string digits = std::to_string(price);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three,
        // except before the first. 12800 has five digits, so the comma falls at index 2, giving
        // "12,800"; 800 gets none. Prices must not be negative, as a minus sign would be counted
        // as a digit.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A class name as a style bundle makes it: the name and a hash that differs from build to build.
std::string HashedClass(std::string_view name) {
    // The generator changes with each draw and is shared by all callers, and the server answers
    // its two ports on separate threads, so drawing happens under this lock.
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::lock_guard lock(mutex);
    // Both ends of the distribution are inclusive. The array holds 62 characters and the closing
    // NUL, so sizeof is 63 and the last usable index is 63 - 2 = 61.
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
    std::string hashed = std::string(name) + "--";
    // Five draws make names of the form "cart--aB3dE". The readable name stays in front, so a
    // search by the start of a class still works while one for the whole class fails on the next
    // build.
    for (int i = 0; i < 5; ++i) hashed += kAlphabet[pick(generator)];
    return hashed;
}

// Names and their hashed classes, and a style sheet for them.
struct StyleBundle {
    // The plain name comes first and the hashed class second. Markup, style sheet and script of
    // one page must take their classes from the same bundle, since another bundle with the same
    // names has other hashes.
    std::vector<std::pair<std::string, std::string>> classes;

    StyleBundle(std::initializer_list<const char*> names) {
        // The hashes are drawn here, so the moment a bundle is constructed decides how long its
        // classes last: the item and basket pages build one per rendering, the sign-in one for the
        // whole run.
        for (const char* name : names) classes.emplace_back(name, HashedClass(name));
    }
    const std::string& operator[](std::string_view name) const {
        // The name must be one the bundle was constructed with, because the search result is used
        // without a test for the end. A new class in a page therefore has to be added to that
        // page's list of names first.
        return std::find_if(classes.begin(), classes.end(), [&](const auto& c) { return c.first == name; })
            ->second;
    }
    JsonValue Json() const {
        // Becomes config.classes, from which the scripts read a class by its plain name, such as
        // c.cart. A name with hyphens, like type-sku-button, needs the bracket form there.
        std::vector<std::pair<std::string, JsonValue>> members;
        for (const auto& [name, hashed] : classes) members.emplace_back(name, JsonText(hashed));
        return JsonObject(std::move(members));
    }
    // rules: pairs of a name and its declarations.
    std::string Style(std::initializer_list<std::pair<const char*, const char*>> rules) const {
        // Rules are written in the order given, which counts when an element carries two of the
        // classes: both selectors weigh the same, so the later rule wins. Names without a rule are
        // still valid classes.
        std::string css = "<style>\n";
        for (const auto& [name, declarations] : rules)
            css += "." + (*this)[name] + "{" + declarations + "}\n";
        return css + "</style>\n";
    }
};

// The login's classes are hashed once per build: per simulator run.
const StyleBundle& SignInStyles() {
    // The one static bundle: reloading the sign-in keeps its class names, and a restart of the
    // simulator changes them.
    static const StyleBundle styles{"control", "error", "member"};
    return styles;
}

JsonValue Texts(const std::vector<std::string>& texts) {
    std::vector<JsonValue> items;
    for (const auto& text : texts) items.push_back(JsonText(text));
    return JsonArray(std::move(items));
}

// The item object of the island, as the marketplace's data names its fields.
JsonValue ItemInfo(const AppItem& item) {
    std::vector<JsonValue> selectors;
    for (const auto& selector : item.selectors) {
        std::vector<JsonValue> values;
        for (const auto& v : selector.values) {
            values.push_back(JsonObject({{"value", JsonText(v.value)}, {"label", JsonText(v.label)}}));
        }
        selectors.push_back(JsonObject({{"key", JsonText(selector.key)},
                                        {"label", JsonText(selector.label)},
                                        {"values", JsonArray(std::move(values))}}));
    }
    // One pass over the SKUs fills three lists. skus gets every variant with its hidden flag,
    // soldOut those offered with no stock, and inventories those offered with their quantity, 0
    // included.
    std::vector<JsonValue> skus;
    std::vector<JsonValue> soldOut;
    std::vector<JsonValue> inventories;
    int minPrice = 0;
    int maxPrice = 0;
    for (const auto& sku : item.skus) {
        skus.push_back(JsonObject({{"variantId", JsonText(sku.variantId)},
                                   {"selectorValues", Texts(sku.selectorValues)},
                                   {"hidden", JsonBool(sku.hidden)},
                                   {"taxIncludedPrice", JsonNumber(sku.price)}}));
        // Skipped only after the SKU was added to skus: the script needs to see the hidden flag to
        // leave the combination out. Hidden variants count neither for the inventories nor for the
        // price range below.
        if (sku.hidden) continue;
        // This list is the script's one source for what is sold out. It looks for a stockCondition
        // of "sold-out" under purchaseInfo.sku and does not read the inventory quantities.
        if (sku.stock == 0) {
            soldOut.push_back(JsonObject(
                {{"variantId", JsonText(sku.variantId)},
                 {"newPurchaseSku",
                  JsonObject({{"stockCondition", JsonText("sold-out")}, {"quantity", JsonNumber(0)}})}}));
        }
        inventories.push_back(JsonObject({{"sku", JsonText(sku.variantId)},
                                          {"inventoryId", JsonText("inv-" + sku.variantId)},
                                          {"quantity", JsonNumber(sku.stock)}}));
        // 0 stands for no price seen yet, so the first offered SKU sets the minimum instead of
        // losing to the starting 0. For app-variants the range ends as 1980 to 2280; with nothing
        // offered it stays 0 to 0.
        minPrice = minPrice == 0 ? sku.price : std::min(minPrice, sku.price);
        maxPrice = std::max(maxPrice, sku.price);
    }
    // The buy box's option selects, as data scrapers read them from the island; every one of them
    // must be chosen before the add.
    std::vector<JsonValue> customizationOptions;
    // The script draws its selects from config.options, not from this copy. Both come from
    // item.optionSelects, so what a reader of the island expects and what the page shows agree.
    for (const auto& option : item.optionSelects) {
        std::vector<JsonValue> selections;
        for (const auto& choice : option.choices)
            selections.push_back(JsonObject({{"value", JsonText(choice)}}));
        customizationOptions.push_back(JsonObject({{"key", JsonText(option.name)},
                                                   {"required", JsonBool(true)},
                                                   {"selections", JsonArray(std::move(selections))}}));
    }
    const JsonValue price =
        JsonObject({{"minPrice", JsonNumber(minPrice)}, {"maxPrice", JsonNumber(maxPrice)}});
    const JsonValue purchaseBySellType =
        JsonObject({{"normalPurchase", JsonObject({{"price", price}})},
                    {"purchaseCondition", JsonText(inventories.empty() ? "sold-out" : "enabled")}});
    // Two members called sku mean different things: the one at the top lists all variants, the one
    // inside purchaseInfo just those sold out. A lookup by key name alone can land on the wrong
    // one.
    return JsonObject({
        {"itemId", JsonNumber(item.itemId)},
        {"shopId", JsonNumber(kShopId)},
        {"manageNumber", JsonText(item.manageNumber)},
        {"title", JsonText(item.title)},
        {"pcFields", JsonObject({{"itemNumber", JsonText(item.itemNumber)}})},
        {"inventoryType", JsonText(item.selectors.empty() ? "single" : "multiple")},
        {"variantSelectors", JsonArray(std::move(selectors))},
        {"sku", JsonArray(std::move(skus))},
        {"customizationOptions", JsonArray(std::move(customizationOptions))},
        {"purchaseInfo", JsonObject({{"purchaseBySellType", purchaseBySellType},
                                     {"sku", JsonArray(std::move(soldOut))},
                                     {"variantMappedInventories", JsonArray(std::move(inventories))}})},
        {"features", JsonObject({{"displayNormalCartButton", JsonBool(true)}})},
    });
}

// The whole island: the item at both of its paths, the shop at the root, and before them other
// items under the same key names, as a page's related items bring them.
JsonValue Island(const JsonValue& itemInfo, std::string_view shopName, std::string_view shopUrl,
                 std::int64_t shopId, std::int64_t relatedItemId) {
    // The related item belongs to the next shop id, so a reader that takes the first itemId or
    // shopId it meets gets a product that is not the page's own.
    const JsonValue related =
        JsonObject({{"items", JsonArray({JsonObject({{"itemId", JsonNumber(relatedItemId)},
                                                     {"shopId", JsonNumber(shopId + 1)},
                                                     {"title", JsonText("関連商品")}})})}});
    // The same item object stands under newApi and under api.data. The buy box script tries newApi
    // first and falls back to the other path, so a change to one copy alone would go unnoticed by
    // it.
    return JsonObject({{"related", related},
                       {"shop", JsonObject({{"shopId", JsonNumber(shopId)},
                                            {"shopName", JsonText(shopName)},
                                            {"shopUrl", JsonText(shopUrl)}})},
                       {"newApi", JsonObject({{"itemInfoSku", itemInfo}})},
                       {"api", JsonObject({{"data", JsonObject({{"itemInfoSku", itemInfo}})}})}});
}

// A recommendation with the item data's keys and another item's values.
JsonValue LookAlikeIsland() {
    AppItem other = NewItem("recommended-item", 10000199, "おすすめ商品<br>別の店", "REC-001");
    // Price 99 and stock 1 match no catalogue item, so a price or variant taken from this island
    // by mistake is easy to recognise in a result.
    other.skus = {{"rec-10000199", {}, 99, 1}};
    JsonValue info = ItemInfo(other);
    // ItemInfo writes the simulator's own shop id into each item. It is replaced here so that the
    // item agrees with the shop id given to Island below; otherwise the recommendation would claim
    // to come from this shop.
    for (auto& [name, value] : info.members) {
        if (name == "shopId") value = JsonNumber(400099);
    }
    return Island(info, "おすすめ商店", "recommend-shop", 400099, 10000198);
}

// Without the box element or readable item data the script stops before drawing. Otherwise state
// is the truth and update copies it to the controls, so a value set on a field without an input or
// change event is overwritten at the next update. add checks, in this order, selectors, options,
// quantity and variant, and busy blocks a second add while one is under way. watchSale sleeps at
// most a second at a time: with 2500 ms left it waits 1000, 1000 and about 500, then opens the
// sale without a reload.
constexpr const char* kBuyBoxScript = R"JS(
(function (config, calls) {
  'use strict';
  var box = document.getElementById('rakutenLimitedId_aroundCart');
  var island = document.getElementById('item-page-app-data');
  var item = null;
  try {
    var data = island && JSON.parse(island.textContent);
    item = data && ((data.newApi && data.newApi.itemInfoSku) ||
                    (data.api && data.api.data && data.api.data.itemInfoSku));
  } catch (error) {
    console.error('item-page-app-data: ' + error);
  }
  if (!box || !item) return;
  var c = config.classes;
  var skew = config.nowMs - Date.now();
  function now() { return Date.now() + skew; }
  var soldOut = {};
  (item.purchaseInfo.sku || []).forEach(function (entry) {
    if (entry.newPurchaseSku && entry.newPurchaseSku.stockCondition === 'sold-out') soldOut[entry.variantId] = true;
  });
  var selectors = item.variantSelectors || [];
  var state = {
    chosen: selectors.map(function () { return null; }),
    options: config.options.map(function () { return ''; }),
    quantity: '1', message: '', busy: false, added: false,
    open: !config.saleStartMs || now() >= config.saleStartMs
  };

  function h(tag, attributes, children) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    (children || []).forEach(function (child) { node.append(child); });
    return node;
  }
  function offered(sku) { return !sku.hidden; }
  // The offered variants that value of selector index makes with the values chosen in the others.
  function variantsWith(index, value) {
    return item.sku.filter(offered).filter(function (sku) {
      return sku.selectorValues.every(function (v, j) {
        return j === index ? v === value : state.chosen[j] === null || state.chosen[j] === v;
      });
    });
  }
  function chosenVariant() {
    return item.sku.filter(offered).filter(function (sku) {
      return sku.selectorValues.every(function (v, j) { return v === state.chosen[j]; });
    })[0] || null;
  }

  var groups = selectors.map(function (selector, i) {
    var shown = h('span', {'class': c.groupValue}, ['未選択']);
    var buttons = selector.values.map(function (v) {
      var node = h('button', {type: 'button', 'class': c['type-sku-button'], 'aria-label': v.label, 'aria-pressed': 'false'},
                   [h('span', {}, [v.label])]);
      node.addEventListener('click', function () {
        state.chosen[i] = v.value;
        state.message = '';
        update();
      });
      return {value: v.value, label: v.label, node: node, soldOut: h('span', {'class': c.soldOut}, ['売り切れ'])};
    });
    var node = h('div', {'class': c.group}, [
      h('div', {'class': c.groupHeader}, [h('span', {}, [selector.label + '：']), shown]),
      h('div', {'class': c.buttons}, buttons.map(function (b) { return b.node; }))]);
    return {selector: selector, shown: shown, buttons: buttons, node: node};
  });
  var options = config.options.map(function (option, i) {
    var select = h('select', {id: 'item-option-' + i, name: 'item-option-' + i},
                   [h('option', {value: ''}, ['選択してください'])].concat(option.choices.map(function (choice) {
                     return h('option', {value: choice}, [choice]);
                   })));
    select.addEventListener('change', function (event) {
      state.options[i] = event.target.value;
      state.message = '';
      update();
    });
    return {select: select, node: h('div', {'class': c.option}, [h('label', {'for': 'item-option-' + i}, [option.name]), select])};
  });
  // The application keeps the quantity it was told through input events; the field shows it again
  // whenever the box is drawn anew.
  var quantity = h('input', {type: 'text', inputmode: 'numeric', 'aria-label': '数量', value: '1', 'class': c.quantity});
  quantity.addEventListener('input', function (event) { state.quantity = event.target.value; });
  var cart = h('button', {type: 'button', 'class': c.cart}, ['かごに追加']);
  cart.addEventListener('click', add);
  var message = h('p', {role: 'alert', 'class': c.message}, []);
  var added = h('div', {role: 'dialog', 'aria-label': '買い物かごに追加しました', 'class': c.dialog},
                [h('p', {}, ['買い物かごに追加しました']), h('a', {href: config.cartUrl}, ['買い物かごを見る'])]);

  function update() {
    groups.forEach(function (group, i) {
      var chosen = group.buttons.filter(function (b) { return b.value === state.chosen[i]; })[0];
      group.shown.textContent = chosen ? chosen.label : '未選択';
      group.buttons.forEach(function (b) {
        var variants = variantsWith(i, b.value);
        var available = variants.some(function (sku) { return !soldOut[sku.variantId]; });
        b.node.disabled = !available;
        if (available) b.node.removeAttribute('aria-disabled'); else b.node.setAttribute('aria-disabled', 'true');
        b.node.setAttribute('aria-pressed', b === chosen ? 'true' : 'false');
        var showSoldOut = variants.length > 0 && !available;
        if (showSoldOut && !b.soldOut.isConnected) b.node.append(b.soldOut);
        if (!showSoldOut && b.soldOut.isConnected) b.soldOut.remove();
      });
    });
    options.forEach(function (option, i) {
      if (option.select.value !== state.options[i]) option.select.value = state.options[i];
    });
    if (quantity.value !== state.quantity) quantity.value = state.quantity;
    var ready = (state.open || config.openBeforeSale) && !state.busy;
    cart.disabled = !ready;
    if (ready) cart.removeAttribute('aria-disabled'); else cart.setAttribute('aria-disabled', 'true');
    message.textContent = state.message;
    if (state.added && !added.isConnected) box.append(added);
  }

  function say(text) {
    state.message = text;
    update();
  }

  function add() {
    if (state.busy) return;
    var missing = groups.filter(function (group, i) { return state.chosen[i] === null; })[0];
    if (missing) return say(missing.selector.label + 'を選択してください');
    var option = config.options.filter(function (o, i) { return state.options[i] === ''; })[0];
    if (option) return say(option.name + 'を選択してください');
    if (!/^[0-9]+$/.test(state.quantity) || Number(state.quantity) < 1) return say('数量を正しく入力してください');
    var variant = chosenVariant();
    if (!variant) return say('この組み合わせはお選びいただけません');
    state.busy = true;
    say('');
    fetch(config.addUrl, {
      method: 'POST', mode: 'cors', credentials: 'include',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({
        itemId: item.itemId, variantId: variant.variantId, quantity: Number(state.quantity),
        options: config.options.map(function (o, i) { return {name: o.name, value: state.options[i]}; })
      })
    }).then(calls.answerOf).then(function (answer) {
      state.busy = false;
      state.added = answer.resultCode === '0';
      update();
      if (!state.added) alert(answer.resultMessage);
    }, function (error) {
      state.busy = false;
      update();
      alert(calls.failureText(error));
    });
  }

  function watchSale() {
    if (state.open) return;
    var left = config.saleStartMs - now();
    if (left > 0) {
      setTimeout(watchSale, Math.min(left, 1000));
      return;
    }
    state.open = true;
    var notice = document.querySelector('.' + c.notice);
    if (notice) notice.remove();
    update();
  }

  function draw() {
    var parts = [];
    if (config.salePeriod) parts.push(h('div', {'class': c.period}, [config.salePeriod]));
    if (groups.length) parts.push(h('div', {irc: 'SkuSelectionArea'}, groups.map(function (g) { return g.node; })));
    if (options.length) parts.push(h('div', {irc: 'OptionArea'}, options.map(function (o) { return o.node; })));
    parts.push(h('div', {irc: 'Quantity'}, [h('span', {}, ['数量']), quantity]));
    if (!config.lack) parts.push(h('div', {irc: 'AddToCartPurchaseButtonFixed'}, [cart]));
    parts.push(message);
    box.replaceChildren.apply(box, [h('div', {'class': c.box}, parts)]);
    update();
    watchSale();
  }
  window.addEventListener('load', function () { setTimeout(draw, config.drawDelayMs); });
})
)JS";

// Counted from the window's load event, not from the request. Until it has passed the box element
// exists but is empty, so whoever acts on the page must wait for the button itself and not for the
// load.
constexpr int kBuyBoxDrawDelayMs = 200;

// What the pages' scripts share about their JSON calls, given to each as its second argument: a
// call's answer, failed when the marketplace turns the call away (403, 503: its busy page) or the
// answer is no JSON, and the text a page shows for such a failure.
constexpr const char* kCallHelpers = R"JS({
  answerOf: function (response) {
    if (response.status === 403 || response.status === 503) throw new Error('busy');
    return response.json();
  },
  failureText: function (error) {
    return error && error.message === 'busy' ?
        'ただいまアクセスが集中しております。しばらくしてから再度お試しください。' :
        '通信エラーが発生しました。時間をおいて再度お試しください。';
  }
})JS";

// script must be a parenthesised function expression; this adds the argument list that calls it,
// with config as the first argument and the shared helpers as the second. The sign-in script
// declares just the first parameter, and JavaScript ignores the extra one.
std::string ScriptCall(const char* script, const JsonValue& config) {
    return "<script>" + std::string(script) + "(" + WriteJson(config) + ", " + kCallHelpers +
           ");\n</script>\n";
}

std::string PlainTitle(std::string_view title) {
    std::string plain(title);
    // Each "<br>" becomes one space, so "テストマグカップ<br>単品" reads "テストマグカップ 単品". The search resumes
    // at the replaced position, and as the new text holds no tag the loop must end. Other
    // spellings of the tag are left as they are.
    for (std::size_t at = plain.find("<br>"); at != std::string::npos; at = plain.find("<br>", at)) {
        plain.replace(at, 4, " ");
    }
    return plain;
}

}  // namespace

// The match is exact, case included. The caller gets a pointer into the catalogue that it must not
// free, or null for an unknown manage number.
const AppItem* FindAppItem(std::string_view manageNumber) {
    for (const auto& item : AppCatalogue()) {
        if (item.manageNumber == manageNumber) return &item;
    }
    return nullptr;
}

// The same lookup for the numeric id that basket lines and the script's add request carry; null
// when no item has it.
const AppItem* FindAppItem(std::int64_t itemId) {
    for (const auto& item : AppCatalogue()) {
        if (item.itemId == itemId) return &item;
    }
    return nullptr;
}

// An unknown id gives an empty text rather than an error, so a caller that must tell the two apart
// should use FindAppItem.
std::string AppItemName(std::int64_t itemId) {
    const AppItem* item = FindAppItem(itemId);
    return item ? PlainTitle(item->title) : std::string();
}

const AppSku* FindSku(const AppItem& item, std::string_view variantId) {
    for (const auto& sku : item.skus) {
        // A hidden variant is treated like an unknown one, so a request naming it directly gets
        // null. A sold-out one is returned, which leaves the stock check to the caller. The
        // pointer lives as long as the item passed in.
        if (!sku.hidden && sku.variantId == variantId) return &sku;
    }
    return nullptr;
}

std::string SalePeriodText(std::time_t start) {
    std::tm begin{};
    std::tm end{};
    // The period is a day long and its last minute is written as the end: start plus 86400 - 60 =
    // 86340 seconds. A sale from 10:00 is shown as ending at 09:59 the next day.
    const std::time_t last = start + 24 * 60 * 60 - 60;
    // The _r form writes to the caller's struct, where plain localtime would use a buffer shared
    // between threads. The times come out in the time zone of the machine that runs the simulator.
    localtime_r(&start, &begin);
    localtime_r(&last, &end);
    // With four-digit years the text takes 47 bytes in UTF-8: 22 for each of the two dates and 3
    // for the wave dash. The buffer leaves ample room, and snprintf would cut a longer text
    // instead of writing past it.
    char text[128];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日%02d:%02d～%04d年%02d月%02d日%02d:%02d",
                  begin.tm_year + 1900, begin.tm_mon + 1, begin.tm_mday, begin.tm_hour, begin.tm_min,
                  end.tm_year + 1900, end.tm_mon + 1, end.tm_mday, end.tm_hour, end.tm_min);
    return text;
}

std::string RenderAppItemPage(const SimHosts& hosts, const AppItem& item, const AppItemView& view,
                              PageOptions options) {
    // Made anew for each rendering, so two loads of the same item have different class names. What
    // stays the same between loads are ids, roles, labels and the irc attributes.
    const StyleBundle styles{"title",      "price",   "notice",          "box",     "group",  "groupHeader",
                             "groupValue", "buttons", "type-sku-button", "soldOut", "option", "quantity",
                             "cart",       "message", "dialog",          "period"};
    // The page's price line and price meta use the first SKU whatever is chosen later. For
    // app-variants that is red in S at 1980, although size L costs 2280. The item must have at
    // least one SKU.
    const AppSku& first = item.skus.front();
    // The plain form is for the document title, where a tag would show as text. The heading
    // further down uses the original title.
    const std::string title = PlainTitle(item.title);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"ja\"><head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
        "<title>" +
        EscapeHtml("【楽天市場】" + title + "：" + kShopName) + "</title>\n" +
        styles.Style({{"box", "border:1px solid #ccc;padding:8px"},
                      {"type-sku-button", "margin:2px;padding:4px 8px"},
                      {"soldOut", "color:#999;margin-left:4px"},
                      {"cart", "background:#bf0000;color:#fff;padding:8px 24px"},
                      {"message", "color:#bf0000"}}) +
        "</head>\n<body>\n<div id=\"item-page\" itemscope itemtype=\"http://schema.org/Product\">\n";
    // The value is the shop's URL name, a colon and the manage number, which identifies the item
    // without the island; it is therefore present even on the pages whose island is missing or
    // broken.
    html += "<meta itemprop=\"sku\" content=\"" +
            EscapeHtml(std::string(kShopUrl) + ":" + item.manageNumber) + "\">\n";
    html += "<meta itemprop=\"price\" content=\"" + std::to_string(first.price) + "\">\n";
    // Placed ahead of the real island and under an id that begins the same way. A search by the
    // start of the id, or for the first JSON script, finds this one; the buy box script asks for
    // the exact id and is not misled.
    if (item.lookAlike) {
        html += "<script type=\"application/json\" id=\"item-page-app-data-recommend\">" +
                WriteJson(LookAlikeIsland()) + "</script>\n";
    }
    // The title goes in unescaped because its <br> is meant as markup, so catalogue titles must be
    // valid HTML as they stand.
    html += "<h1 class=\"" + styles["title"] + "\">" + item.title + "</h1>\n";
    html += "<div class=\"" + styles["price"] + "\">" + Yen(first.price) + "円</div>\n";
    // Compares the view's times, not the browser's. At exactly the start time the notice is left
    // out, which matches the script, where the sale is open from that same millisecond. If the
    // page is loaded earlier, the script finds this element by its class and removes it when the
    // sale opens.
    if (item.presale && view.nowMs < view.saleStartMs) {
        html += "<p class=\"" + styles["notice"] + "\">販売期間前です</p>\n";
    }
    // The buy box: empty until the script draws it.
    html += "<div id=\"rakutenLimitedId_aroundCart\"></div>\n";
    if (item.classicForm) {
        // The form gets the price as shown text, for example "3,980円", and the title with its
        // <br>, since CatalogueItem holds display strings.
        html += RenderOrderForm(
            hosts, CatalogueItem{std::to_string(item.itemId), item.title, Yen(first.price) + "円", {}});
    }
    if (item.island != AppItem::Island::Missing) {
        // Escaping runs on the finished JSON, since escapes added to the strings earlier would
        // have their backslashes escaped when the JSON is written. The related item's id is the
        // item's plus 90: 10000101 brings 10000191, outside the range the catalogue uses.
        std::string island = EscapeBeyondEucJp(
            WriteJson(Island(ItemInfo(item), kShopName, kShopUrl, kShopId, item.itemId + 90)));
        // Half of a JSON object cannot be parsed, as its outer brace is never closed. The cut
        // comes before the script tags are added, so the element itself stays well formed and just
        // its content is damaged.
        if (item.island == AppItem::Island::Broken) island.resize(island.size() / 2);
        html += "<script type=\"application/json\" id=\"item-page-app-data\">" + island + "</script>\n";
    }
    // Option names and choices travel in the config, which does not pass through
    // EscapeBeyondEucJp. They must therefore consist of characters that EUC-JP can hold, unlike
    // the variant labels in the island.
    std::vector<JsonValue> optionSelects;
    for (const auto& option : item.optionSelects) {
        optionSelects.push_back(
            JsonObject({{"name", JsonText(option.name)}, {"choices", Texts(option.choices)}}));
    }
    // 0 tells the script that there is no start to wait for, so its cart button is usable from the
    // first drawing. A start set in the view for an item that is not a presale is ignored.
    const std::int64_t saleStartMs = item.presale ? view.saleStartMs : 0;
    // nowMs lets the script follow the simulator's clock: it keeps the difference to the browser's
    // and adds it to later readings. If nowMs is 5000 ahead, the sale opens 5000 ms earlier by the
    // browser's clock. salePeriod needs seconds, hence the division by 1000; an empty text draws
    // no period. openBeforeSale leaves the button enabled before the start, and lack drops it from
    // the page.
    const JsonValue config = JsonObject({
        {"classes", styles.Json()},
        {"addUrl", JsonText(view.addUrl)},
        {"cartUrl", JsonText(view.cartUrl)},
        {"options", JsonArray(std::move(optionSelects))},
        {"nowMs", JsonNumber(view.nowMs)},
        {"saleStartMs", JsonNumber(saleStartMs)},
        {"salePeriod", JsonText(item.presale ? "販売期間 " + SalePeriodText(saleStartMs / 1000) : "")},
        {"openBeforeSale", JsonBool(view.openBeforeSale)},
        {"lack", JsonBool(options.lack)},
        {"drawDelayMs", JsonNumber(kBuyBoxDrawDelayMs)},
    });
    // Must follow the box and the island in the page: the script looks both up the moment it runs,
    // although it draws later, and elements further down would not exist yet.
    html += ScriptCall(kBuyBoxScript, config);
    html += "</div>\n</body>\n</html>\n";
    return html;
}

namespace {

// The location hash selects the step, and hashchange calls render, which leaves the page alone if
// the step is unchanged, so typed text survives. next waits 300 ms before moving on, as a lookup
// would. state.challenge is set before the hash changes, because route shows the code step only
// when both agree; opening the code address directly falls back to an earlier step. The code is
// posted together with the user name and password kept in state. With trustedOnly, events made by
// a script are ignored, fields included.
constexpr const char* kSignInScript = R"JS(
(function (config) {
  'use strict';
  var root = document.getElementById('app');
  var c = config.classes;
  // The application's own state, told only through input events, as a script-driven form keeps it.
  var state = {username: config.member, password: '', code: '', challenge: false, busy: false};
  var alertNode = null;

  function h(tag, attributes, children) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    (children || []).forEach(function (child) { node.append(child); });
    return node;
  }
  function accepts(event) { return !config.trustedOnly || event.isTrusted; }
  function control(label, action) {
    var node = h('div', {role: 'button', tabindex: '0', 'class': c.control}, [label]);
    node.addEventListener('click', function (event) { if (accepts(event)) action(); });
    node.addEventListener('keydown', function (event) {
      if ((event.key === 'Enter' || event.key === ' ') && accepts(event)) {
        event.preventDefault();
        action();
      }
    });
    return node;
  }
  function field(attributes, key, action) {
    var input = h('input', attributes);
    input.value = state[key];
    input.addEventListener('input', function (event) { if (accepts(event)) state[key] = event.target.value; });
    input.addEventListener('keydown', function (event) { if (event.key === 'Enter' && accepts(event)) action(); });
    return input;
  }
  function fail(text) { alertNode.textContent = text; }

  function post(fields) {
    state.busy = true;
    fail('');
    fields.client_id = config.clientId;
    fields.redirect_uri = config.redirectUri;
    fetch(config.loginUrl, {
      method: 'POST', credentials: 'same-origin',
      headers: {'Content-Type': 'application/json'}, body: JSON.stringify(fields)
    }).then(function (response) { return response.json(); }).then(function (answer) {
      state.busy = false;
      if (answer.status === 'ok') {
        location.assign(answer.redirect);
      } else if (answer.status === 'challenge') {
        state.challenge = true;
        location.hash = config.mode === 'upgrade' ? '#/code' : '#/sign_in/code';
      } else {
        fail(answer.message);
      }
    }, function () {
      state.busy = false;
      fail('通信エラーが発生しました');
    });
  }

  function next() {
    if (state.busy) return;
    if (!state.username) return fail('ユーザIDまたはメールアドレスを入力してください');
    state.busy = true;
    fail('');
    setTimeout(function () {
      state.busy = false;
      location.hash = '#/sign_in/password';
    }, 300);
  }
  function signIn() {
    if (state.busy) return;
    if (!state.password) return fail('パスワードを入力してください');
    post({username: state.username, password: state.password});
  }
  function verify() {
    if (state.busy) return;
    if (!state.code) return fail('認証コードを入力してください');
    post({username: state.username, password: state.password, code: state.code});
  }
  function passwordField() {
    if (config.lack) return [];
    return [h('label', {'for': 'password_current'}, ['パスワード']),
            field({type: 'password', name: 'password', id: 'password_current', autocomplete: 'current-password'},
                  'password', signIn)];
  }

  function usernameStep() {
    return [h('h1', {}, ['ログイン']),
            h('label', {'for': 'user_id'}, ['ユーザIDまたはメールアドレス']),
            field({type: 'text', name: 'username', id: 'user_id', autocomplete: 'username'}, 'username', next),
            control('次へ', next)];
  }
  function passwordStep() {
    return [h('h1', {}, ['パスワードを入力']), h('p', {'class': c.member}, [state.username])]
      .concat(passwordField(), [control('ログイン', signIn)]);
  }
  function upgradeStep() {
    return [h('h1', {}, ['ようこそ ' + config.member])]
      .concat(passwordField(), [control('ログイン', signIn), h('a', {href: config.otherIdUrl}, ['別のIDでログイン'])]);
  }
  function codeStep() {
    return [h('h1', {}, ['認証コードの入力']),
            h('p', {}, ['メールでお送りした認証コードを入力してください']),
            h('label', {'for': 'verification_code'}, ['認証コード']),
            field({type: 'text', name: 'code', id: 'verification_code', inputmode: 'numeric',
                   autocomplete: 'one-time-code'}, 'code', verify),
            control('認証する', verify)];
  }

  function route() {
    var hash = location.hash;
    if (state.challenge && (hash === '#/sign_in/code' || hash === '#/code')) return codeStep;
    if (config.mode === 'upgrade') return upgradeStep;
    if (hash === '#/sign_in/password' && state.username) return passwordStep;
    return usernameStep;
  }
  var shown = null;
  function render() {
    var step = route();
    if (step === shown) return;
    shown = step;
    if (step === usernameStep && location.hash !== '#/sign_in') history.replaceState(null, '', '#/sign_in');
    alertNode = h('div', {role: 'alert', 'class': c.error}, []);
    root.replaceChildren.apply(root, step().concat([alertNode]));
    var input = root.querySelector('input');
    if (input) input.focus();
  }
  window.addEventListener('hashchange', render);
  render();
})
)JS";

// The path selects the view, and render rebuilds it whole. confirm stores the order number and
// empties the items before it navigates, because route shows the completion only if an order
// exists and otherwise returns to the basket. proceed goes to the sign-in without a member, then
// to reauthUrl if set, else to the confirmation. pointerButton counts its four events from 0 to 4
// and starts over on a wrong order, another button or a point outside; a release without a press
// does nothing.
constexpr const char* kCartScript = R"JS(
(function (config, calls) {
  'use strict';
  // A snapshot taken when the page was made; only the application's JSON answers bring news.
  var state = window.__INITIAL_STATE__;
  var root = document.getElementById('app');
  var c = config.classes;
  var checkout = {
    mail: state.mailMagazines.map(function (row) { return {key: row.key, label: row.label, checked: true}; }),
    busy: false, message: '', order: null
  };

  function h(tag, attributes, children) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    (children || []).forEach(function (child) { node.append(child); });
    return node;
  }
  function accepts(event) { return !config.trustedOnly || event.isTrusted; }
  function button(label, action, attributes) {
    var node = h('button', Object.assign({type: 'button'}, attributes || {}), [label]);
    node.addEventListener('click', function (event) { if (accepts(event)) action(); });
    return node;
  }
  // A button that acts on a pointer's press and release on it only: pointerdown, mousedown,
  // pointerup and mouseup of the main button, each at a point inside it. A click alone (a script's
  // element.click(), a key) does nothing.
  var kPress = ['pointerdown', 'mousedown', 'pointerup', 'mouseup'];
  function pointerButton(label, action, attributes) {
    var node = h('button', Object.assign({type: 'button'}, attributes || {}), [label]);
    var seen = 0;
    function inside(event) {
      var r = node.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && event.clientX >= r.left && event.clientX <= r.right &&
             event.clientY >= r.top && event.clientY <= r.bottom;
    }
    kPress.forEach(function (type, i) {
      node.addEventListener(type, function (event) {
        if (!accepts(event) || event.button !== 0 || !inside(event)) { seen = 0; return; }
        if (i === 0) seen = 0;
        if (seen !== i) { seen = 0; return; }
        seen = i + 1;
        if (seen === kPress.length) { seen = 0; action(); }
      });
    });
    return node;
  }
  function navigate(path) {
    history.pushState(null, '', path);
    render();
  }

  function cartView() {
    var parts = [h('h1', {}, ['買い物かご'])];
    if (state.member) {
      parts.push(h('div', {'class': c.member}, [state.member.id + ' 様']));
    } else if (state.loginUrl) {
      parts.push(h('a', {href: state.loginUrl, 'class': c.login}, ['ログイン']));
    }
    if (state.items.length === 0) {
      parts.push(h('p', {'class': c.empty}, ['買い物かごに商品がありません']));
      return parts;
    }
    // One group per shop, in the order the lines came: the shop's name, its lines (each with its
    // quantity and its own 削除) and its own 購入手続き.
    var shops = [];
    state.items.forEach(function (line) { if (shops.indexOf(line.shopName) < 0) shops.push(line.shopName); });
    shops.forEach(function (shop) {
      var lines = state.items.filter(function (line) { return line.shopName === shop; });
      parts.push(h('section', {'class': c.group}, [h('h2', {}, [shop]), h('ul', {}, lines.map(lineView)),
                                                   pointerButton('購入手続き', proceed, {'class': c.proceed})]));
    });
    return parts;
  }
  function lineView(line) {
    var quantity = h('select', {'aria-label': '数量'}, []);
    for (var n = 1; n <= Math.max(10, line.quantity); ++n) {
      var option = h('option', {value: String(n)}, [String(n)]);
      if (n === line.quantity) option.selected = true;
      quantity.append(option);
    }
    return h('li', {'class': c.line}, [h('span', {}, [line.title]), h('span', {}, [line.variant]), quantity,
                                       button('削除', function () { remove(line); })]);
  }
  function remove(line) {
    fetch(config.removeUrl, {
      method: 'POST', credentials: 'same-origin', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({itemId: line.itemId, variantId: line.variantId})
    }).then(calls.answerOf).then(function (answer) {
      if (answer.resultCode !== '0') return;
      state.items = state.items.filter(function (other) { return other !== line; });
      render();
    });
  }
  function proceed() {
    if (!state.member) return location.assign(config.signInUrl);
    if (config.reauthUrl) return location.assign(config.reauthUrl);
    navigate('/order-confirmation');
  }

  // A closed dialog stays in the document, drawn at no size.
  function dialog(label, children) {
    var node = h('div', {role: 'dialog', 'aria-label': label, 'class': c.dialog},
                 [h('h2', {}, [label])].concat(children));
    node.append(button('閉じる', function () { node.classList.remove(c.dialogOpen); }));
    return node;
  }
  function section(title, text, attributes, change) {
    var parts = [h('h2', {}, [title]), h('p', {}, [text])];
    if (change) parts.push(button('変更', function () { change.classList.add(c.dialogOpen); }));
    return h('section', Object.assign({'class': c.section}, attributes || {}), parts);
  }
  function mailRows() {
    var rows = checkout.mail.map(function (row) {
      var node = h('div', {role: 'checkbox', tabindex: '0', 'aria-checked': String(row.checked), 'class': c.mail},
                   [row.label]);
      node.addEventListener('click', function (event) {
        if (!accepts(event)) return;
        row.checked = !row.checked;
        node.setAttribute('aria-checked', String(row.checked));
      });
      return node;
    });
    var clear = button('すべての選択を解除', function () {
      checkout.mail.forEach(function (row, i) {
        row.checked = false;
        rows[i].setAttribute('aria-checked', 'false');
      });
    }, {'aria-label': 'すべての選択を解除'});
    return h('section', {'class': c.section}, [h('h2', {}, ['メールマガジン'])].concat(rows, [clear]));
  }
  function confirmationView() {
    var member = state.member;
    var address = dialog('お届け先の変更', [h('p', {}, [member.address])]);
    var payment = dialog('お支払い方法の変更', [h('p', {}, [member.payment])]);
    // Before the real one in the document: a finder that ignores what is shown takes this one.
    var again = dialog('ご注文の確定', [h('p', {}, ['この内容で注文しますか？']), button(config.finalLabel, function () {})]);
    var parts = [again, address, payment, h('h1', {}, ['ご注文内容の確認']),
      section('お届け先', member.name + ' 様 ' + member.address, {}, address),
      section('お支払い方法', member.payment, {}, payment),
      section('クーポン', '利用できるクーポンはありません', {id: 'confirm-use-coupon-card'}),
      h('ul', {}, state.items.map(function (line) {
        return h('li', {'class': c.line}, [line.title + ' ' + line.variant + ' 数量：' + line.quantity]);
      })),
      mailRows()];
    if (config.finalButton) parts.push(pointerButton(config.finalLabel, confirm, {'class': c.confirm}));
    parts.push(h('p', {role: 'alert', 'class': c.message}, [checkout.message]));
    return parts;
  }
  function confirm() {
    if (checkout.busy) return;
    checkout.busy = true;
    checkout.message = '';
    var checked = checkout.mail.filter(function (row) { return row.checked; }).map(function (row) { return row.key; });
    fetch(config.confirmUrl, {
      method: 'POST', credentials: 'same-origin',
      headers: {'Content-Type': 'application/json'}, body: JSON.stringify({mailMagazines: checked})
    }).then(calls.answerOf).then(function (answer) {
      checkout.busy = false;
      if (answer.resultCode === '0') {
        checkout.order = answer.orderNumber;
        state.items = [];
        navigate('/order-complete');
      } else {
        checkout.message = answer.resultMessage;
        render();
      }
    }, function (error) {
      checkout.busy = false;
      checkout.message = calls.failureText(error);
      render();
    });
  }
  function completeView() {
    return [h('h1', {}, [config.completeKnown ? 'ご注文ありがとうございます' : '受付が完了しました']),
            h('p', {}, ['注文番号：', h('span', {'class': c.order}, [checkout.order])])];
  }

  // The application's pages by path; moving between them changes the address without a load. A
  // route that cannot stand yet shows the basket instead.
  function route() {
    var path = location.pathname;
    if (path === '/order-confirmation' && state.member && state.items.length > 0) return confirmationView;
    if (path === '/order-complete' && checkout.order) return completeView;
    if (path !== '/cart') history.replaceState(null, '', '/cart');
    return cartView;
  }
  function render() {
    root.replaceChildren.apply(root, route()());
  }
  window.addEventListener('popstate', render);
  render();
})
)JS";

// Declares UTF-8, unlike the item page, so no character here needs escaping for the encoding. The
// app element is written before any script because the scripts look it up at once. The body is
// left open for the caller to add its scripts and close; the title is escaped, while style goes in
// as given.
std::string AppHead(std::string_view title, const std::string& style) {
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head>\n<meta charset=\"UTF-8\">\n<title>" +
           EscapeHtml(title) + "</title>\n" + style + "</head>\n<body>\n<div id=\"app\"></div>\n";
}

}  // namespace

std::string RenderSignInPage(const SignInView& view, PageOptions options) {
    const StyleBundle& styles = SignInStyles();
    // Upgrade asks a member already known for the password again; the other mode starts from an
    // empty user name. The mode decides the first step and also the hash used for the code step.
    const bool upgrade = view.mode == SignInView::Mode::Upgrade;
    // member becomes the script's initial user name, so it is blank in sign_in mode even if the
    // view holds one; otherwise the user name field would come up filled in. clientId and
    // redirectUri are sent back with each login post, and lack leaves the password field out of
    // the step while its button stays.
    const JsonValue config = JsonObject({
        {"mode", JsonText(upgrade ? "upgrade" : "sign_in")},
        {"member", JsonText(upgrade ? view.member : "")},
        {"clientId", JsonText(view.clientId)},
        {"redirectUri", JsonText(view.redirectUri)},
        {"loginUrl", JsonText(view.loginUrl)},
        {"otherIdUrl", JsonText(view.otherIdUrl)},
        {"trustedOnly", JsonBool(view.trustedOnly)},
        {"lack", JsonBool(options.lack)},
        {"classes", styles.Json()},
    });
    return AppHead("ログイン",
                   styles.Style({{"control", "display:inline-block;padding:8px 24px;cursor:pointer"},
                                 {"error", "color:#bf0000"}})) +
           ScriptCall(kSignInScript, config) + "</body>\n</html>\n";
}

const std::vector<std::string>& MailMagazineKeys() {
    // The position of a key matters as well as its text: RenderCartPage pairs these with its
    // labels by index. The keys of the rows still checked are what the confirmation posts.
    static const std::vector<std::string> keys{"shop-news", "market-news", "review-mail"};
    return keys;
}

std::string RenderCartPage(const CartView& view, PageOptions options) {
    // New class names for each rendering. Moving between basket, confirmation and completion does
    // not load a page, so they stay the same through one checkout unless the page is reloaded.
    const StyleBundle styles{"member",     "login",   "line", "empty",   "proceed", "dialog", "group",
                             "dialogOpen", "section", "mail", "confirm", "message", "order"};
    std::vector<JsonValue> items;
    for (const auto& line : view.lines) {
        // Null for a line whose id the catalogue does not know. The line is still listed, with an
        // empty title and variant, so the basket shows as many lines as the view holds.
        const AppItem* item = FindAppItem(line.itemId);
        std::string variant;
        if (item) {
            // Searches the SKUs directly rather than through FindSku, which passes over hidden
            // variants, so a line with a hidden one would still get its labels.
            for (const auto& sku : item->skus) {
                if (sku.variantId != line.variantId) continue;
                // Value i belongs to selector i; stopping at the shorter list keeps the index
                // inside both. "sim-ts-red-S" has the values red and S and becomes "レッド Sサイズ". An
                // item without selectors leaves the text empty.
                for (std::size_t i = 0; i < sku.selectorValues.size() && i < item->selectors.size(); ++i) {
                    for (const auto& v : item->selectors[i].values) {
                        if (v.value == sku.selectorValues[i])
                            variant += (variant.empty() ? "" : " ") + v.label;
                    }
                }
            }
        }
        // itemId and variantId are what the script posts to remove the line. The shop name is the
        // same for each line here, so the script, which groups by it, draws one group with one
        // 購入手続き button.
        items.push_back(JsonObject({{"itemId", JsonNumber(line.itemId)},
                                    {"shopName", JsonText(kShopName)},
                                    {"variantId", JsonText(line.variantId)},
                                    {"title", JsonText(item ? PlainTitle(item->title) : "")},
                                    {"variant", JsonText(variant)},
                                    {"quantity", JsonNumber(line.quantity)}}));
    }
    // The member's saved choices, which stand unless changed on the confirmation.
    const JsonValue member =
        JsonObject({{"id", JsonText(view.member)},
                    {"name", JsonText("楽天 太郎")},
                    {"address", JsonText("〒100-0005 東京都千代田区丸の内1-1-1 シミュレータビル101")},
                    {"payment", JsonText("クレジットカード（VISA 末尾1234）")}});
    // Parallel to MailMagazineKeys by position. A key added there needs a label here too, since
    // the loop below runs over the keys and indexes this array without a check.
    const char* const mailLabels[] = {"シミュレータ商店からのメールマガジンを受け取る",
                                      "楽天市場ニュースを受け取る", "レビューのお願いメールを受け取る"};
    std::vector<JsonValue> mail;
    for (std::size_t i = 0; i < MailMagazineKeys().size(); ++i) {
        mail.push_back(
            JsonObject({{"key", JsonText(MailMagazineKeys()[i])}, {"label", JsonText(mailLabels[i])}}));
    }
    // This is the snapshot the script starts from. An empty member becomes null, which brings up
    // the login link and sends 購入手続き to the sign-in. lack blanks only this loginUrl, so the link
    // disappears while the button still works through signInUrl in the config.
    const JsonValue state = JsonObject({
        {"member", view.member.empty() ? JsonNull() : member},
        {"loginUrl", JsonText(options.lack ? "" : view.loginUrl)},
        {"items", JsonArray(std::move(items))},
        {"mailMagazines", JsonArray(std::move(mail))},
    });
    // An empty reauthUrl lets 購入手続き open the confirmation directly; a filled one sends the member
    // there first. With finalButton off the confirmation has no working order button, though the
    // closed dialog still holds a dummy under the same label. completeKnown chooses between two
    // headings on the completion page.
    const JsonValue config = JsonObject({
        {"classes", styles.Json()},
        {"signInUrl", JsonText(view.loginUrl)},
        {"reauthUrl", JsonText(view.reauthUrl)},
        {"confirmUrl", JsonText(view.confirmUrl)},
        {"removeUrl", JsonText(view.removeUrl)},
        {"finalLabel", JsonText(view.finalLabel)},
        {"finalButton", JsonBool(view.finalButton)},
        {"completeKnown", JsonBool(view.completeKnown)},
        {"trustedOnly", JsonBool(view.trustedOnly)},
    });
    // dialogOpen must stay after dialog. An open dialog carries both classes, and as they weigh
    // the same the later width and height win; the other way round an opened dialog would remain
    // at no size. Closing takes dialogOpen off again.
    const std::string style = styles.Style(
        {{"dialog", "position:fixed;left:0;top:0;width:0;height:0;overflow:hidden"},
         {"dialogOpen", "width:auto;height:auto;background:#fff;border:1px solid #999;padding:16px"},
         {"proceed", "background:#bf0000;color:#fff;padding:8px 24px"},
         {"confirm", "background:#bf0000;color:#fff;padding:12px 32px"},
         {"message", "color:#bf0000"}});
    // The state has to be assigned before the cart script, which reads window.__INITIAL_STATE__ in
    // its first statements and would fail on an undefined value.
    return AppHead("【楽天市場】買い物かご", style) +
           "<script>window.__INITIAL_STATE__ = " + WriteJson(state) + ";</script>\n" +
           ScriptCall(kCartScript, config) + "</body>\n</html>\n";
}

}  // namespace kiboro::marketsim

#pragma once
// Small CP932 text steps shared by the item address rules and the item page reader, and the
// marketplace's own texts that the reader looks for.

#include <string>
#include <string_view>

namespace kiboro::item_text {

// Every occurrence of from replaced by to, left to right, never inside a double-byte character.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Whether text holds an endpoint value. An endpoint left empty matches nothing; an empty needle
// would otherwise match every address.
bool ContainsEndpoint(std::string_view text, std::string_view endpoint);

// The marketplace's texts, as CP932 bytes.
inline constexpr std::string_view kErrorPageTitle =
    "\x81\x79\x8a\x79\x93\x56\x8e\x73\x8f\xea\x81\x7a\x83\x47\x83\x89\x81\x5b";  // 【楽天市場】エラー
inline constexpr std::string_view kYen = "\x89\x7e";                             // 円
inline constexpr std::string_view kBooksShopName =
    "\x8a\x79\x93\x56\x83\x75\x83\x62\x83\x4e\x83\x58";  // 楽天ブックス
// The characters a time sale's start is written with ("2010年12月24日10時00分～...").
inline constexpr std::string_view kYear = "\x94\x4e";    // 年
inline constexpr std::string_view kMonth = "\x8c\x8e";   // 月
inline constexpr std::string_view kDay = "\x93\xfa";     // 日
inline constexpr std::string_view kHour = "\x8e\x9e";    // 時
inline constexpr std::string_view kMinute = "\x95\xaa";  // 分
inline constexpr std::string_view kWave = "\x81\x60";    // ～

}  // namespace kiboro::item_text

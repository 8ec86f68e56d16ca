/*
 * Names the sections of the settings file that the settings code reads and writes.
 */
#pragma once

namespace marlix {

// The sections of the settings file.
inline constexpr char kSettingSection[] = "Setting";
inline constexpr char kFriendsSection[] = "Friends";
inline constexpr char kIgnoredSection[] = "Ignored";
inline constexpr char kFavsSection[] = "Favs";
inline constexpr char kServersSection[] = "Servers";
inline constexpr char kCertificatesSection[] = "Certificates";
// Holds one flag per room category key.
inline constexpr char kExpandedSection[] = "Expanded";

} // namespace marlix

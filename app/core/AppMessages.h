// The texts the save command shows to the user, byte for byte.
#pragma once

namespace torvane::app::msg {

inline constexpr char kInsertPassword[] = "Please insert the password.";
inline constexpr char kFilesSaved[] = "The files have been saved.";
// Why a text that parses cannot be saved; the window also says so while the user types.
inline constexpr char kNoRootElement[] = "The XML text has no root element.";
// Why the attributes of the config element are left out of Torvane.enc.
inline constexpr char kNotSealedWhy[] =
    "Torvane.enc never keeps the attributes of the root's first config element.";
inline constexpr char kNoConfigElement[] = "The root element has no \"config\" child element.";

}  // namespace torvane::app::msg

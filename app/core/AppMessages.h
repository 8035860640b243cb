// The texts the save command shows to the user, byte for byte.
#pragma once

namespace torvane::app::msg {

inline constexpr char kInsertPassword[] = "Please insert the password.";
inline constexpr char kFilesSaved[] = "The files have been saved.";

}  // namespace torvane::app::msg

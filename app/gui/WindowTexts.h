// Every text the window shows (UTF-8). Messages of the save command come from app/core.
#pragma once

namespace torvane::gui::text {

inline constexpr char kWindowCaption[] = " TorvaneGuard";
// Where the title shows that the text has changed since it was loaded or saved.
inline constexpr char kModifiedMark[] = "[*]";
inline constexpr char kLoadConfig[] = "Load config";
inline constexpr char kSaveConfig[] = "Save config";
inline constexpr char kClose[] = "Close";
inline constexpr char kBrowse[] = "...";

// The same captions with their mnemonics: Qt underlines the letter and shows the caption alone.
inline constexpr char kLoadConfigMnemonic[] = "&Load config";
inline constexpr char kSaveConfigMnemonic[] = "&Save config";
inline constexpr char kCloseMnemonic[] = "&Close";
inline constexpr char kPasswordLabelMnemonic[] = "&Password";
inline constexpr char kPathLabelMnemonic[] = "&Encrypt file path";
inline constexpr char kConfigLabelMnemonic[] = "&Torvane.config";

// What the buttons do, for tooltips (with the shortcut added) and screen readers.
inline constexpr char kBrowseTip[] = "Choose the output folder";
inline constexpr char kEditorName[] = "XML configuration";
inline constexpr char kCheckName[] = "XML check";

// The file-open dialog's filters, the first one chosen.
inline constexpr char kOpenFilters[] = "XML files (*.xml *.config);;All files (*)";
inline constexpr char kPasswordLabel[] = "Password";
inline constexpr char kPathLabel[] = "Encrypt file path";
inline constexpr char kConfigLabel[] = "Torvane.config";

inline constexpr char kBrowsePrompt[] =
    "Please choose the folder you want to save Torvane.config in.";

// "Cannot open file "%s". %s": the file's full path and the system's reason.
inline constexpr char kCannotOpenFile[] = "Cannot open file \"%s\". %s";
// Reasons of our own where the system has none: devices, pipes and sockets could block or
// never end, so only regular files are loaded.
inline constexpr char kNotRegularFile[] = "Not a regular file";

// Load config was given a pointer file, or the file one names.
inline constexpr char kOpenProtectedQuestion[] =
    "This is a TorvaneGuard pointer file. Open the configuration it protects?";

// Asked before Close or Load config throws away text typed since the last load or save.
inline constexpr char kUnsavedQuestion[] =
    "The XML text has changes that have not been saved. Save them first?";

// The password field says how much of a password is used (%1: the key's length in bytes) and,
// with a mark at its end, when the typed one is longer.
inline constexpr char kPasswordPlaceholder[] = "at most %1 bytes";
inline constexpr char kPasswordTip[] =
    "Only the first %1 bytes of the password are used: they are the key, and Torvane.config "
    "carries them beside the encrypted file.";
inline constexpr char kPasswordCutTip[] =
    "This password is longer than the key: only its first %1 bytes will be used.";

// The default error report for an error that carries no message of its own.
inline constexpr char kUnknownError[] = "Unknown error";

}  // namespace torvane::gui::text

#pragma once

// The C interface of the USB debug adapter library, libsiutil.so, which the program loads at run
// time. Any library that exports these functions can be dropped in beside the executable. Each
// function keeps the ordinal of the adapter utility it stands for (in the comment before it).
// Statuses below 0 are errors. Texts are zero-terminated 8-bit strings that the library owns.

#ifdef __cplusplus
extern "C" {
#endif

// 12: non-zero while a debug connection is open.
int adapter_is_connected(void);
// 31: closes the debug connection.
int adapter_disconnect(void);
// 36: erases the target's flash; called with ("", 1, protocol flag).
int adapter_erase(const char* text, int one, int protocol);
// 30: connects to the target through the adapter; called with ("", protocol flag, 0, 0).
int adapter_connect(const char* text, int protocol, int zero1, int zero2);
// 33: the adapter's serial number; called with (0, &text).
int adapter_serial_number(int zero, const char** serial);
// 38: the adapter's firmware version (the version itself, not a status).
int adapter_firmware_version(void);
// 39: the version of the adapter's USB library.
int adapter_usb_library_version(const char** version);
// 2: downloads one HEX file into the target; called with
// (part path, 0, 1 for model id 5 else 0, 0, part number, protocol flag).
int adapter_download_hex(const char* path, int zero1, int qx3, int zero2, int part, int protocol);
// 5: restarts the target.
int adapter_restart_target(void);
// 42: the text of a status.
const char* adapter_error_text(int status);

#ifdef __cplusplus
}
#endif

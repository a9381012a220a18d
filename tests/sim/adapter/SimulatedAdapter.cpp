// A simulated USB debug adapter library with the program's adapter interface, for tests.
//
// Its answers come from the script file named by QUILLMARK_ADAPTER_SCRIPT, one rule a line:
//   <function> <status>            every call of the function returns it
//   <function>#<n> <status>        its n-th call (from 1) returns it
//   adapter_download_hex@<part> <status>   the download of that part returns it
//   <function>.text <text>         the text it hands out ("NULL": a null pointer)
//   <function>.delay <ms>          each call takes this long
// Every call is appended to the journal file named by QUILLMARK_ADAPTER_JOURNAL, one line each,
// with its exact arguments, before it answers. Built with SIMULATED_ADAPTER_WITHOUT_RESTART, it lacks
// adapter_restart_target, as a library that does not serve the whole interface.

#include "direct/AdapterInterface.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#define SIM_EXPORT extern "C"

namespace {

std::map<std::string, std::string> readScript()
{
    std::map<std::string, std::string> rules;
    const char* path = std::getenv("QUILLMARK_ADAPTER_SCRIPT");
    if (!path)
        return rules;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const auto blank = line.find(' ');
        if (blank != std::string::npos)
            rules[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return rules;
}

int callsSoFar(const std::string& function)
{
    const char* path = std::getenv("QUILLMARK_ADAPTER_JOURNAL");
    if (!path)
        return 0;
    std::ifstream file(path);
    std::string line;
    int calls = 0;
    while (std::getline(file, line))
        calls += line.rfind(function + "(", 0) == 0 ? 1 : 0;
    return calls;
}

std::string quoted(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : std::string("NULL");
}

// Journals the call, waits as scripted and returns the scripted status.
int answer(const std::string& function, const std::string& arguments, int fallback, int part = 0)
{
    const auto rules = readScript();
    const int call = callsSoFar(function) + 1;
    if (const char* path = std::getenv("QUILLMARK_ADAPTER_JOURNAL"))
        std::ofstream(path, std::ios::app) << function << "(" << arguments << ")\n";
    if (const auto delay = rules.find(function + ".delay"); delay != rules.end())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(delay->second)));
    for (const std::string& key : {function + "#" + std::to_string(call), function + "@" + std::to_string(part), function}) {
        if (const auto rule = rules.find(key); rule != rules.end())
            return std::stoi(rule->second);
    }
    return fallback;
}

// The scripted text of a function, kept until its next call.
const char* text(const std::string& function, const std::string& fallback)
{
    static std::map<std::string, std::string> kept;
    const auto rules = readScript();
    const auto rule = rules.find(function + ".text");
    const std::string value = rule == rules.end() ? fallback : rule->second;
    if (value == "NULL")
        return nullptr;
    return (kept[function] = value).c_str();
}

}  // namespace

SIM_EXPORT int adapter_is_connected(void)
{
    return answer("adapter_is_connected", "", 0);
}

SIM_EXPORT int adapter_disconnect(void)
{
    return answer("adapter_disconnect", "", 0);
}

SIM_EXPORT int adapter_erase(const char* text, int one, int protocol)
{
    std::ostringstream arguments;
    arguments << quoted(text) << ", " << one << ", " << protocol;
    return answer("adapter_erase", arguments.str(), 0);
}

SIM_EXPORT int adapter_connect(const char* text, int protocol, int zero1, int zero2)
{
    std::ostringstream arguments;
    arguments << quoted(text) << ", " << protocol << ", " << zero1 << ", " << zero2;
    return answer("adapter_connect", arguments.str(), 0);
}

SIM_EXPORT int adapter_serial_number(int zero, const char** serial)
{
    const int status = answer("adapter_serial_number", std::to_string(zero) + ", &text", 0);
    *serial = text("adapter_serial_number", "EC30000A1B2");
    return status;
}

SIM_EXPORT int adapter_firmware_version(void)
{
    return answer("adapter_firmware_version", "", 23);
}

SIM_EXPORT int adapter_usb_library_version(const char** version)
{
    const int status = answer("adapter_usb_library_version", "&text", 0);
    *version = text("adapter_usb_library_version", "4.1.2");
    return status;
}

SIM_EXPORT int adapter_download_hex(const char* path, int zero1, int qx3, int zero2, int part, int protocol)
{
    std::ostringstream arguments;
    arguments << quoted(path) << ", " << zero1 << ", " << qx3 << ", " << zero2 << ", " << part << ", " << protocol;
    return answer("adapter_download_hex", arguments.str(), 0, part);
}

#ifndef SIMULATED_ADAPTER_WITHOUT_RESTART
SIM_EXPORT int adapter_restart_target(void)
{
    return answer("adapter_restart_target", "", 0);
}
#endif

SIM_EXPORT const char* adapter_error_text(int status)
{
    answer("adapter_error_text", std::to_string(status), 0);
    return text("adapter_error_text", "Adapter error " + std::to_string(status));
}

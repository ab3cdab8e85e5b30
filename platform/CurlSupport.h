#pragma once

#include <QString>

#include <atomic>
#include <cstddef>

// What the libcurl clients of this folder share. Callback signatures are libcurl's.
namespace platform::curl {

// curl_global_init, once per process, from any thread.
void globalInit();

// Header callback: keeps the server's last reply line (at most 256 characters) in the
// QString that `lastLine` points to.
std::size_t keepLastLine(char* data, std::size_t size, std::size_t count, void* lastLine);

// Progress callback: stops the transfer while the flag that `flag` points to (a
// `const std::atomic<bool>*`, may be null) is set.
int stopWhenFlagged(void* flag, long long, long long, long long, long long);

struct Limits {
    long connectSeconds;
    long replySeconds;
    long stallSeconds; // a transfer that moves no byte for this long fails
};

// The options every transfer of ours sets on the easy handle `handle`: no signals, the
// limits, the last reply line kept in `*lastLine`, and a stop while `**cancel` is set.
void applyCommonOptions(void* handle, const Limits& limits, QString* lastLine,
                        const std::atomic<bool>* const* cancel);

} // namespace platform::curl

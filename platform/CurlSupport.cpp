/*
 * Sets up libcurl once and gives easy handles shared limits and two callbacks, one recording
 * server replies, the other cancelling. The handle keeps the pointers passed in, so lastLine and
 * cancel must outlive its transfers.
 */
#include "CurlSupport.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::curl {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t keepLastLine(char* data, std::size_t size, std::size_t count, void* lastLine)
{
    const std::size_t n = size * count;
    const QString line = QString::fromUtf8(data, static_cast<qsizetype>(n)).trimmed();
    // Blank lines, such as the one that ends HTTP headers, do not overwrite the last reply.
    if (!line.isEmpty())
        *static_cast<QString*>(lastLine) = line.left(256);
    // libcurl fails the transfer if any other count is returned.
    return n;
}

int stopWhenFlagged(void* flag, long long, long long, long long, long long)
{
    // Two levels of pointer let the caller swap or null the flag without touching the handle.
    const auto* cancel = *static_cast<const std::atomic<bool>* const*>(flag);
    return cancel && cancel->load() ? 1 : 0;
}

void applyCommonOptions(void* handle, const Limits& limits, QString* lastLine,
                        const std::atomic<bool>* const* cancel)
{
    CURL* c = static_cast<CURL*>(handle);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.replySeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &keepLastLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, lastLine);
    // Progress reports are off by default, and stopWhenFlagged would then not be called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &stopWhenFlagged);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancel);
}

} // namespace platform::curl

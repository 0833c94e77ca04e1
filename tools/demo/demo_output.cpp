/*
 * Converts DOS text to UTF-8 one byte at a time on its way to standard output; showText builds on
 * show, and sessionFinished prints the run's summary when its batch did not complete.
 */
#include "demo_output.h"

#include <iconv.h>

#include <cstdio>

namespace demo {

void show(const std::string& dosText)
{
    static iconv_t toUtf8 = iconv_open("UTF-8", "CP850");
    for (char c : dosText) {
        if (c == '\r') continue;
        // Bytes below 80h are the same in both encodings. Without a converter the high bytes go
        // out unchanged.
        if ((c & 0x80) == 0 || toUtf8 == reinterpret_cast<iconv_t>(-1)) {
            std::putchar(c);
            continue;
        }
        char in[1] = {c}, out[8];
        char *from = in, *to = out;
        size_t inLeft = 1, outLeft = sizeof out;
        if (iconv(toUtf8, &from, &inLeft, &to, &outLeft) == static_cast<size_t>(-1))
            std::putchar('?');
        else
            std::fwrite(out, 1, sizeof out - outLeft, stdout);
    }
}

void showText(const std::string& dosText)
{
    show(dosText);
    if (!dosText.empty() && dosText.back() != '\n') std::putchar('\n');
}

bool sessionFinished(const dosrun::Outcome& run)
{
    if (run.batchCompleted()) return true;
    std::printf("The DOS session did not finish: %s\n\n", run.summary().c_str());
    return false;
}

}  // namespace demo

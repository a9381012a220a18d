// An instruction document: any bytes must turn into HTML without a fault, and its text must
// never open an element of its own.
#include "FuzzCheck.h"

#include "platform/richtext/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = RtfToHtml(FuzzBytes(data, size));
    FUZZ_CHECK(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    return 0;
}

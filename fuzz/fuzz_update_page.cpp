// The downloaded release page, and version texts compared both ways round.
#include "FuzzInput.h"
#include "infrastructure/update/UpdateInfo.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString page = fuzzing::utf8Text(data, size);
    if (const std::optional<UpdateInfo> info = UpdateInfo::fromHtml(page, u"1.1.0"_s)) {
        if (info->version().isEmpty() || info->downloadUrl().isEmpty()) fuzzing::fail("a needed tag read as empty");
        // The answers are dropped: these calls run only so that a crash inside them surfaces.
        info->isUpdateAvailable();
        info->isForceUpdate();
    }
    const qsizetype lineBreak = page.indexOf(u'\n');
    // For "1.2\n1.10", a is "1.2" and b is "1.10"; input without a line break is compared with
    // 1.1.0.
    const QString a = lineBreak < 0 ? page : page.first(lineBreak);
    const QString b = lineBreak < 0 ? u"1.1.0"_s : page.sliced(lineBreak + 1);
    // Exact negation is demanded, so results of 2 and -1 would fail although their signs are
    // opposite.
    if (UpdateInfo::compareVersions(a, b) != -UpdateInfo::compareVersions(b, a)) {
        fuzzing::fail("versions compare differently the other way round");
    }
    return 0;
}

// The backup reader. What it accepts restores what its question counts, and writing the document out again
// reads back as the same document.
#include "FuzzInput.h"
#include "application/Backup.h"
#include "infrastructure/local/BackupValues.h"
#include "infrastructure/local/EntryListCodec.h"

using namespace Qt::StringLiterals;

// Reads the bytes as a backup and ends early if the reader gives a reason instead of a document.
// An accepted document is checked against itself: each stored value is decoded again and compared
// with its count, and the word list also goes through its own codec. The document is then written
// and read once more, and the two documents are compared, not their bytes, since the input may be
// laid out differently.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const backup::StoredValues& table = backupValues::all();
    const auto read = backup::read(bytes, table);
    const auto* document = std::get_if<backup::Document>(&read);
    if (!document) {
        if (std::get<QString>(read).isEmpty()) fuzzing::fail("a refusal without a reason");
        return 0;
    }
    for (const backup::StoredValue& row : table) {
        const auto value = document->values.constFind(row.key);
        if (value == document->values.cend()) continue;
        // A missing count becomes -1, so it cannot pass for the 0 that a value marked as not
        // stored must have.
        const qsizetype counted = document->counts.value(row.key, -1);
        if (!*value) {
            if (counted != 0) fuzzing::fail("a value that was not stored counts records");
            continue;
        }
        // A decoder that gives nothing fails here too, since an empty optional never equals one
        // holding a count.
        if (row.decode(**value) != std::optional(counted)) fuzzing::fail("the question counts other records");
    }
    // Skipped both when the key is absent and when it is present but not stored.
    if (const auto words = document->values.value(u"user_dictionary_v1"_s)) {
        const auto decoded = entryListCodec::decode(fuzzing::ExactText(*words).view());
        if (!decoded || decoded->size() != document->counts.value(u"user_dictionary_v1"_s))
            fuzzing::fail("the store would not read the word list the backup counts");
    }

    const QByteArray written = backup::write(table, document->values, document->appVersion, document->createdAt);
    const auto again = backup::read(written, table);
    const auto* reread = std::get_if<backup::Document>(&again);
    if (!reread) fuzzing::fail("a written backup is refused");
    if (reread->appVersion != document->appVersion || reread->createdAt != document->createdAt)
        fuzzing::fail("a written backup changes its header");
    for (const backup::StoredValue& row : table) {
        // A key the file did not hold is written as not stored.
        if (reread->values.value(row.key) != document->values.value(row.key))
            fuzzing::fail("a written backup changes a value");
    }
    return 0;
}

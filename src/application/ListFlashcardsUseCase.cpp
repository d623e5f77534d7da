/*
 * Passes on the repository's full word list unchanged; it holds only a reference, so the
 * repository must outlive it.
 */
#include "application/ListFlashcardsUseCase.h"

ListFlashcardsUseCase::ListFlashcardsUseCase(UserDictionaryRepository& userEntries) : m_userEntries(userEntries) {}

QCoro::Task<DictionaryEntryList> ListFlashcardsUseCase::execute() {
    co_return co_await m_userEntries.listAll();
}

#pragma once

#include "domain/AppException.h"

// An operation that cannot run in the app's present state, such as a Sheets call with nobody signed in; the
// message says what the user can do about it.
class StateError : public AppException {
public:
    using AppException::AppException;
};

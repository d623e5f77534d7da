#pragma once

#include "domain/HttpException.h"

// The web service's failure for a request that failed in transport or with a status: 401 and 403 become their
// own classes, anything else a BrelkaApiException with the client's message.
[[noreturn]] void throwBrelkaFailure(const HttpException& failure);

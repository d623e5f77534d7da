/*
 * Picks the exception by status code only when the failure is of kind status; other kinds go
 * straight to BrelkaApiException.
 */
#include "infrastructure/external/brelka/BrelkaFailure.h"

#include "domain/BrelkaExceptions.h"

void throwBrelkaFailure(const HttpException& failure) {
    if (failure.kind() == HttpException::Kind::status) {
        if (failure.status() == 401) throw BrelkaUnauthorizedException();
        if (failure.status() == 403) throw BrelkaForbiddenException();
    }
    throw BrelkaApiException(failure.message());
}

#include "build_service/stage_result.h"

#include "build_service/error_response.h"
#include "log.h"

namespace qh {

void answerFailure(Response& r, const StageFailure& failure) {
    logLine(failure.logLine);
    writeFailure(r, failure);
}

void writeFailure(Response& r, const StageFailure& failure) {
    if (failure.form == StageFailure::Form::Json)
        writeJsonError(r, failure.status, failure.message);
    else
        writeTextError(r, failure.status, failure.message);
}

}  // namespace qh

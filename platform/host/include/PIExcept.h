#pragma once
// Host exception frames on try/catch:
//     DURING
//         ... host calls that may raise ...
//     HANDLER
//         use ERRORCODE
//     END_HANDLER
// The frame is popped on every way out of it, also when another C++
// exception passes through (it is not caught here).
#include "PICalls.h"

class PIExceptionFrame {
public:
    PIExceptionFrame() { ASPushExceptionFrame(this, nullptr); }
    ~PIExceptionFrame() { pop(); }
    PIExceptionFrame(const PIExceptionFrame&) = delete;
    PIExceptionFrame& operator=(const PIExceptionFrame&) = delete;
    void pop() {
        if (!popped_) {
            popped_ = true;
            ASPopExceptionFrame();
        }
    }

private:
    bool popped_ = false;
};

#define DURING                    \
    {                             \
        PIExceptionFrame piFrame_; \
        try {
#define HANDLER                                        \
    }                                                  \
    catch (const HostError& piHostError_) {            \
        piFrame_.pop();
#define END_HANDLER \
    }               \
    }
#define ERRORCODE (piHostError_.code)
#define E_RETURN(x) return (x)
#define E_RTRN_VOID return

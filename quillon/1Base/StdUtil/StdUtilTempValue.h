#pragma once
// Scoped value holder: sets a variable for the life of the holder and puts
// the old value back however the scope is left.

namespace StdUtil {

template <class T>
class CTempValue {
public:
    CTempValue(T& variable, const T& newValue) : m_Variable(&variable), m_OldValue(variable) {
        *m_Variable = newValue;
    }
    virtual ~CTempValue() { *m_Variable = m_OldValue; }

    CTempValue(const CTempValue&) = delete;
    CTempValue& operator=(const CTempValue&) = delete;

private:
    T* m_Variable;
    T m_OldValue;
};

} // namespace StdUtil

/*
 * Joins two file types into one list, keeping only the first if their extensions match.
 */
#include "ZNTFileType.h"

ZNTFileTypeList operator+(const ZNTFileType& a, const ZNTFileType& b) {
    ZNTFileTypeList list(a);
    list.AddUnique(b);
    return list;
}

/*
 * Builds the spanning head cell once, at first use, then shares it.
 */
#include "ZNTConstants.h"

#include "ZNTString.h"

const std::string& ZNTLogCellHeadSpan() {
    static const std::string cell =
        ZNTString::Concat(ZNTString::Concat("<TD COLSPAN=", 10), " BGCOLOR=\"#FFCC66\">");
    return cell;
}

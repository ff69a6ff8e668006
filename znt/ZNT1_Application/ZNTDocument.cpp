/*
 * Creates documents through the current global factory, yielding null without a factory or memory.
 */
#include "ZNTDocument.h"

#include <new>

ZNTDocFactory* gZNTDocFactory = new (std::nothrow) ZNTDocFactory;

ZNTDocument* ZNTDocument::NewDocument() const { return gZNTDocFactory ? gZNTDocFactory->Create() : nullptr; }

ZNTDocument* ZNTDocFactory::Create() { return new (std::nothrow) ZNTDocument; }

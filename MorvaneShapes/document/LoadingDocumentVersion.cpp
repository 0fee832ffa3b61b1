/*
 * Starts the shared reading version at the current one, 6.
 */
#include "document/LoadingDocumentVersion.h"

int LoadingDocumentVersion = kCurrentGraphDocumentVersion;

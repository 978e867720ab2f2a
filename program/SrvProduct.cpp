/*
 * Defines the pointer; the header's extern gives this const external linkage.
 */
#include "SrvProduct.h"

CSrvProduct* const g_srvProduct = new CSrvProduct;

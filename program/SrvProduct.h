#pragma once
// The product service object. It carries no state and nothing calls it; static
// initialisation creates the one instance, which lives as long as the process.
class CSrvProduct {
public:
    virtual ~CSrvProduct() = default;
};

// The instance, created before the entry point runs; never freed.
extern CSrvProduct* const g_srvProduct;

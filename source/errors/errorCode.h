// The error catalogue: English message texts for the error codes of the
// counter and of the exchanges, chosen by the market a response concerns.
//
// Seven process-wide tables are filled once (Init, run by every API object
// construction and, failing that, by the first lookup) and never change
// afterwards. A lookup after the fill takes no lock and allocates nothing:
// one flag read, a range check and one or two array reads. Every text
// returned lives as long as the process and is at most 80 characters long.
#ifndef ORVO_ERROR_CODE_H
#define ORVO_ERROR_CODE_H

// Markers of the code families. The codes themselves are data: see the
// message tables in source/errors/error_messages_*.cpp.
enum SHARE_ERROR_CODE : unsigned int {
    SHARE_NO_ERROR = 0,
    SHARE_OTHERS = 69999,  // the stock common table answers codes below this
};

// Codes the library itself puts into COrvoRspInfo; no counter uses them.
enum LibraryErrorCode : unsigned int {
    LibraryRequestNotSent = 55900,  // a trade request never reached the counter
};

enum SS_STOCK_ERROR_CODE : unsigned int {
    SS_STOCK_ERROR_0 = 0,
    SS_STOCK_ERROR_END = 99999,
};

enum SS_TDGW_ERROR_CODE : unsigned int {
    SS_TDGW_ERROR_0 = 0,
};

enum SZSE_ERROR_CODE : unsigned int {
    SZSE_ERR_CODE_START = 20000,
    SZSE_ERR_CODE_END = 99999,
};

enum OPTION_SHARE_ERROR_CODE : unsigned int {
    OPTION_NO_ERROR = 0,
    OPTION_ERROR_END = 99999,
};

class ApiErrorMsg {
public:
    // The message of code for a response concerning market: '1' Shanghai
    // stock, '2' Shenzhen stock, '3' Shanghai option, '4' Shenzhen option,
    // any other character (0 included) the manager table. Code 0 is "OK".
    // The library's own codes read the same for every market.
    // A code without a message gives "check out the Api documentation" and
    // an error record in the log. Never returns null.
    static const char* ParseMsg(unsigned int code, char market);

    // Per-market lookups: the market table's text, else its common table's
    // text; null when neither holds the code or the code lies outside the
    // market table's lookup-valid range. market is not read.
    static const char* ParseSSStock(unsigned int code, char market);
    static const char* ParseSZSE(unsigned int code, char market);
    static const char* ParseSSOption(unsigned int code, char market);
    static const char* ParseSZOption(unsigned int code, char market);
    static const char* ParseManager(unsigned int code, char market);

    // The common tables on their own; null when the code has no text.
    static const char* ParseStockCommon(unsigned int code);
    static const char* ParseOptionCommon(unsigned int code);

    // Fills the seven tables once per process; safe to call from any
    // thread at any time. Returns 0 when the tables are filled, -1 when an
    // allocation failed (the next call or lookup tries again).
    static int Init();

private:
    // Cuts over-long texts of the exchange tables; 0, or -1 when an
    // allocation failed. Runs inside Init with the fill lock held.
    static int CheckAndResetInitResult();
};

#endif

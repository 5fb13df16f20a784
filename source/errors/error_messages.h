// The message data of the seven catalogue tables, one source file each
// (source/errors/error_messages_*.cpp).
#ifndef ORVO_ERROR_MESSAGES_H
#define ORVO_ERROR_MESSAGES_H

#include "errors/error_message_table.h"

extern const ErrorTableData kSSStockErrorData;       // Shanghai stock exchange
extern const ErrorTableData kSZSEErrorData;          // Shenzhen stock exchange
extern const ErrorTableData kSSOptionErrorData;      // Shanghai option exchange
extern const ErrorTableData kSZSEOptionErrorData;    // Shenzhen option exchange
extern const ErrorTableData kManagerErrorData;       // management channel and unknown markets
extern const ErrorTableData kStockCommonErrorData;   // counter codes shared by the stock markets
extern const ErrorTableData kOptionCommonErrorData;  // counter codes shared by the option markets

#endif

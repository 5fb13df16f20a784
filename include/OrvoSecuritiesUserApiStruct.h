// The records exchanged with the trading counter. Each record is at the same
// time a public argument or callback type and the exact body of a wire frame:
// records are packed (no padding, doubles and 64-bit integers may sit at odd
// offsets), integers and doubles are little-endian, and character fields are
// fixed-width text that is not zero-terminated when the text fills the field.
// Reserved fields must be zero.
#ifndef ORVO_SECURITIES_USER_API_STRUCT_H
#define ORVO_SECURITIES_USER_API_STRUCT_H

#include <string>

#include "OrvoSecuritiesUserApiData.h"

#pragma pack(push, 1)

// Frame headers. Every request frame starts with COrvoFairReqHeadField (16 bytes),
// every frame from the counter with COrvoFairRspHeadField (20 bytes); the body
// (one record below) follows directly.

struct COrvoFairReqHeadField {
    // Every request begins with this 16-byte header, and the body record starts right after its
    // last byte. Because the struct is packed, this byte is at offset 0, so a reader can check it
    // before reading the rest of the frame.
    TOrvoFairProtocolType ProtocolId;  // always '_' (95), the stream synchronisation byte
    TOrvoMessageIDType MessageID;
    // This length counts the header itself. For example, the in/out position request has a
    // 156-byte record followed by 128 zero bytes, so its MessageLength is 16 + 156 + 128 = 300.
    // The body length is always MessageLength minus 16.
    TOrvoMessageLenType MessageLength;  // whole frame, header included
    // Has the same type as the SessionId in the login answer records. Together with Token, it ties
    // each request to a session that has already logged in.
    TOrvoSessionIDType SessionId;
    TOrvoTokenType Token;
    TOrvoSeqNoType SeqNo;
    // Give concurrent requests distinct values. An answer can span several frames, and it is
    // complete only when a frame carrying this RequestId arrives with IsLast set to 1.
    TOrvoRequestIDType RequestId;  // echoed in the answer
};

struct COrvoFairRspHeadField {
    // A frame from the counter has a 20-byte header, so its body starts at offset 20. The body
    // size is MessageLength minus 20.
    TOrvoFairProtocolType ProtocolId;  // '_' (95)
    TOrvoMessageIDType MessageID;
    TOrvoMessageLenType MessageLength;  // whole frame, header included
    TOrvoRequestIDType RequestId;
    TOrvoSeqNoType SeqNo;
    TOrvoSeqSeriesType SeqSeries;
    // For an answer split over several frames, check this flag before treating the collected
    // records as complete. A single-frame answer carries 1 here straight away.
    TOrvoIsLastType IsLast;    // 1 on the last (or only) frame of an answer
    // This is a number, not text. The same ErrorId can mean different things depending on Market
    // below, so look it up in that market's error table.
    TOrvoErrorIdType ErrorId;  // 0 = success
    TOrvoErrorTypeType ErrorType;
    TOrvoMarketType Market;  // selects the error table for ErrorId
    // Keep this at zero, like every Reserved field. Build records by zeroing the whole struct
    // first, then filling in the named fields.
    char Reserved[2];
};

// Error record handed to every response callback; ErrorMsg is always
// zero-terminated (at most 80 characters of text).

struct COrvoRspInfo {
    // This is the one character field in the records that is always zero-terminated. It can be
    // printed as a C string; every other char field must be read with a length bounded by its
    // size.
    TOrvoErrorIDType ErrorID;
    TOrvoErrorMsgType ErrorMsg;
};

// Login, logout and password records. The library fills the login records itself.

struct COrvoReqUserLoginField {
    // The library fills this record itself. Several fields share names with ConfigParam members
    // (AppID, SubClientIndex, PcPrefix, FlowRebuildFlag, SoftRspRcv, FpgaRspRcv). The fields
    // through AppIDExt appear in the same order as in COrvoReqUserEncryptionLoginField.
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType Password;
    TOrvoAppIDType AppID;
    TOrvoAuthCodeType AuthCode;
    TOrvoClientIpType ClientIp;
    TOrvoClientMacType ClientMac;
    // Many answer and return records carry SubClientIndex back. It can be used to tell apart the
    // traffic of several sub-clients that share one account.
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoClientIpType OrderIp;
    TOrvoOperwayType Operway;
    TOrvoFlowRebuildType FlowRebuildFlag;
    TOrvoProtocolFlag ProtocolFlag;
    TOrvoSoftRspRcvType SoftRspRcv;
    TOrvoPcPreFixType PcPrefix;
    TOrvoHardDiskPartitionType HdPartitionInfo;
    TOrvoOrgIDType BusinessCode;
    TOrvoDateType TradingDay;
    TOrvoAppIDExtType AppIDExt;
    // This field exists only in the plain login record. In the same position, the encryption
    // variant has Reserved[20] instead of FpgaRspRcv followed by Reserved[19].
    TOrvoFpgaRspRcvType FpgaRspRcv;
    char Reserved[19];
};

struct COrvoReqUserEncryptionLoginField {
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType Password;
    TOrvoAppIDType AppID;
    TOrvoAuthCodeType AuthCode;
    TOrvoClientIpType ClientIp;
    TOrvoClientMacType ClientMac;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoClientIpType OrderIp;
    TOrvoOperwayType Operway;
    TOrvoFlowRebuildType FlowRebuildFlag;
    TOrvoProtocolFlag ProtocolFlag;
    TOrvoSoftRspRcvType SoftRspRcv;
    TOrvoPcPreFixType PcPrefix;
    TOrvoHardDiskPartitionType HdPartitionInfo;
    TOrvoOrgIDType BusinessCode;
    TOrvoDateType TradingDay;
    TOrvoAppIDExtType AppIDExt;
    // Both reserved runs must be zero. The encrypted account and password come after the 141-byte
    // block, in addition to the plain AccountID and Password at the front.
    char Reserved[20];
    char Reserved1[141];
    TOrvoUserEncryptionIDType EnAccountID;
    TOrvoUserEncryptionPasswordType EnPassword;
    char Reserved2[40];
};

struct COrvoRspUserLoginField {
    // The login answer gives the trading day and the session identity that later request headers
    // need. It also gives the trade-channel addresses and the heartbeat settings for the
    // connection.
    TOrvoDateType TradingDay;
    TOrvoShortTimeType LoginTime;
    // The logout answer returns the same value in a field of the same type.
    TOrvoOrderIDType MaxUserLocalID;
    TOrvoUserIDType AccountID;
    TOrvoSessionIDType SessionId;
    TOrvoTokenType Token;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoTradeIPType TradeDestIp;  // dotted IPv4, may fill all 15 bytes
    // ConfigParam::TradeURL, when set, takes the place of this address and port.
    TOrvoTradePortType TradeDestPort;
    TOrvoTradeFlagType TradeFlag;
    TOrvoOperwayType Operway;
    TOrvoMarketType Market;
    TOrvoTradeType TradeType;  // '0' hardware trade channel, '1' software
    // The interval and timeout arrive here from the counter. ConfigParam has its own
    // HeartBeatInterval and HeartBeatTimeOutCnt, in seconds and as a count.
    TOrvoHeartBeatInterval HeartBeatInterval;
    TOrvoHeartBeatTimeout HeartBeatTimeout;
    TOrvoInternetType IsInternetConnect;  // '1': query access only
    TOrvoTradeIPType UdpTradeDestIp;      // dotted IPv4, may fill all 15 bytes
    TOrvoTradePortType UdpTradeDestPort;
    // Test this with (SystemFeatures & 1). For example, the value 3 has bit 0 set, so UDP trading
    // is supported, while 2 does not. ConfigParam::TradeProtocol 2 depends on this support.
    TOrvoSystemFeaturesType SystemFeatures;  // bit 0: UDP trading supported
    char Reserved[76];
};

struct COrvoReqUserLoginManagerField {
    // This is the manager-channel login. Unlike the trade login, it carries Market and has no
    // FlowRebuildFlag, ProtocolFlag, SoftRspRcv or FpgaRspRcv field.
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType Password;
    TOrvoAppIDType AppID;
    TOrvoAuthCodeType AuthCode;
    TOrvoClientIpType ClientIp;
    TOrvoClientMacType ClientMac;
    TOrvoClientIpType OrderIp;
    TOrvoOperwayType Operway;
    TOrvoMarketType Market;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoPcPreFixType PcPrefix;
    TOrvoHardDiskPartitionType HdPartitionInfo;
    TOrvoOrgIDType BusinessCode;
    TOrvoDateType TradingDay;
    TOrvoAppIDExtType AppIDExt;
    char Reserved[20];
};

struct COrvoReqUserEncryptionLoginManagerField {
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType Password;
    TOrvoAppIDType AppID;
    TOrvoAuthCodeType AuthCode;
    TOrvoClientIpType ClientIp;
    TOrvoClientMacType ClientMac;
    TOrvoClientIpType OrderIp;
    TOrvoOperwayType Operway;
    TOrvoMarketType Market;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoPcPreFixType PcPrefix;
    TOrvoHardDiskPartitionType HdPartitionInfo;
    TOrvoOrgIDType BusinessCode;
    TOrvoDateType TradingDay;
    TOrvoAppIDExtType AppIDExt;
    char Reserved[20];
    char Reserved1[141];
    TOrvoUserEncryptionIDType EnAccountID;
    TOrvoUserEncryptionPasswordType EnPassword;
    char Reserved2[40];
};

struct COrvoRspUserLoginManagerField {
    TOrvoDateType TradingDay;
    TOrvoShortTimeType LoginTime;
    TOrvoUserIDType AccountID;
    TOrvoSessionIDType SessionId;
    TOrvoTokenType Token;
    TOrvoOperwayType Operway;
    // Read this with a bounded length, like any fixed-width text. It is only the fallback: a
    // QueryURL set in ConfigParam comes first.
    TOrvoCounterURL CounterUrl;  // query address when none is configured
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoHeartBeatInterval HeartBeatInterval;
    TOrvoHeartBeatTimeout HeartBeatTimeout;
    TOrvoInternetType IsInternetConnect;
    char Reserved[69];
};

struct COrvoReqUserLogoutField {
    // Only AccountID and a reserved field make up the logout request, so the reserved part must be
    // zeroed before sending.
    TOrvoUserIDType AccountID;
    TOrvoReserved1Type Reserved;
};

struct COrvoRspUserLogoutField {
    TOrvoDateType TradingDay;
    TOrvoShortTimeType LogoutTime;
    TOrvoOrderIDType MaxUserLocalID;
    TOrvoUserIDType AccountID;
    TOrvoSessionIDType SessionId;
    TOrvoReserved1Type Reserved;
};

struct COrvoReqUserLogoutManagerField {
    // Unlike the trade logout, the manager logout names the Market. The 63 bytes that follow must
    // be zero.
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[63];
};

struct COrvoRspUserLogoutManagerField {
    TOrvoDateType TradingDay;
    TOrvoShortTimeType LogoutTime;
    TOrvoUserIDType AccountID;
    TOrvoSessionIDType SessionId;
    TOrvoReserved1Type Reserved;
};

struct COrvoReqUserPasswordUpdateField {
    // NewPassword and OldPassword have the same type, so the compiler cannot catch them being
    // swapped. Note that the new password comes first.
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType NewPassword;
    TOrvoUserPasswordType OldPassword;
    TOrvoReserved1Type Reserved;
};

struct COrvoRspUserPasswordUpdateField {
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType NewPassword;
    TOrvoUserPasswordType OldPassword;
    TOrvoReserved1Type Reserved;
};

struct COrvoReqUserEncryptionPasswordUpdateField {
    // This variant carries both the plain fields and the encrypted copies. The answer record
    // returns only the encrypted three.
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType NewPassword;
    TOrvoUserPasswordType OldPassword;
    TOrvoReserved1Type Reserved;
    TOrvoUserEncryptionIDType EnAccountID;
    TOrvoUserEncryptionPasswordType EnNewPassword;
    TOrvoUserEncryptionPasswordType EnOldPassword;
};

struct COrvoRspUserEncryptionPasswordUpdateField {
    TOrvoUserEncryptionIDType EnAccountID;
    TOrvoUserEncryptionPasswordType EnNewPassword;
    TOrvoUserEncryptionPasswordType EnOldPassword;
    TOrvoReserved1Type Reserved;
};

// Trader initialisation, account initialisation and common function.

struct COrvoReqInitTraderField {
    TOrvoUserIDType AccountID;
    // Each channel has its own destination and source address and port pair: the Dest fields are
    // the counter's side and the Src fields are the local side. All address fields are fixed-width
    // text.
    TOrvoTradeIPType TradeDestIp;
    TOrvoTradePortType TradeDestPort;
    TOrvoTradeIPType TradeSrcIp;
    TOrvoTradePortType TradeSrcPort;
    TOrvoTradeIPType UdpTradeDestIp;
    TOrvoTradePortType UdpTradeDestPort;
    TOrvoTradeIPType UdpTradeSrcIp;
    TOrvoTradePortType UdpTradeSrcPort;
    // The UDP pair above is only meaningful together with this flag. The TCP pair comes first in
    // the record.
    TOrvoUdpTradeFlagType UdpTradeFlag;
    char Reserved[59];
};

struct COrvoRspInitTraderField {
    TOrvoUserIDType AccountID;
    char Reserved[113];
};

struct COrvoReqAccountInitField {
    TOrvoUserIDType AccountID;
    TOrvoUserPasswordType Password;
    TOrvoMarketType Market;
    // The common-function answer carries a CommandNum of the same type and 108 reserved bytes.
    TOrvoCommandNum CommandNum;
    TOrvoOperwayType Operway;
    // This field uses the trade-IP text type, so it is subject to the same fixed-width rule: a
    // value that fills the field has no terminator.
    TOrvoTradeIPType QueryURL;
    char Reserved[66];
};

struct COrvoRspCommonFuncField {
    TOrvoCommandNum CommandNum;
    char Reserved[108];
};

// Manager heartbeat body and the flow-rebuild notice.

struct COrvoHeartBeatManager {
    // The manager heartbeat body is just the two timing values plus one reserved byte, which must
    // be zero.
    TOrvoTimeIntervalType Interval;
    TOrvoTimeOutType Timeout;
    char Reserved[1];
};

struct COrvoRspRebuildFinishField {
    TOrvoUserIDType AccountID;
};

// Order insert (message 101) and its answer.

struct COrvoReqOrderInsertField {
    // The caller chooses this number. The insert answer, the order returns and the fill returns
    // all carry it back as UserLocalID, so it is the key for matching them to this request.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;  // '9': accepted and not sent
    TOrvoOffsetFlagType CmbOffsetFlag;
    // With pack(1), this double may sit at an unaligned offset. Copy it out by value or with
    // memcpy rather than binding a pointer or reference to the member.
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoTimeConditionType TimeCondition;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoCoveredFlagType CoveredOrUncovered;
    // Keep Reserved2, ReservedNum and every other reserved byte at zero. Zeroing the whole record
    // first covers all of them.
    char Reserved2[2];
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;  // 0: the configured operating way is used
    TOrvoExchangeIDType ExchangeFrontID;
    unsigned char ReservedNum;
    char OperWayEx[3];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspOrderInsertField {
    TOrvoOrderIDType OrderSysID;
    // The answer returns the caller's UserLocalID next to the counter-assigned OrderSysID. From
    // this point, either one identifies the order, and StrOrderSysID gives the system id as text.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CmbOffsetFlag;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoTimeConditionType TimeCondition;
    TOrvoMarketType Market;
    TOrvoPreOrderFlag PreOrderFlag;
    // This per-record ErrorId sits next to the header's ErrorId. Check both before treating the
    // order as accepted.
    TOrvoErrorIdType ErrorId;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoTendererIDType TendererID;
    char Reserved[6];
};

// Cancel (message 103). The same record cancels exercises, combined exercises,
// disposals and quotes.

struct COrvoReqOrderActionField {
    // This UserLocalID numbers the cancel request itself. The order being cancelled is named by
    // OrigSysID or OrigUserLocalID. Because one record serves orders, exercises, combined
    // exercises, disposals and quotes, OwnerType and the Orig fields carry the target.
    TOrvoOrderIDType UserLocalID;
    TOrvoOrigSysIDType OrigSysID;
    TOrvoOrderIDType OrigUserLocalID;
    // These 20 bytes in the middle of the record must be zero. Without them the later fields would
    // shift and the frame would no longer match what the counter expects.
    char Reserved1[20];
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoTradeOwnerType OwnerType;
    TOrvoOperwayType Operway;
    TOrvoExchangeIDType ExchangeFrontID;
    char OperWayEx[3];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspOrderActionField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoOrigSysIDType OrigSysID;
    TOrvoOrderIDType OrigUserLocalID;
    // The answer identifies the original in three forms: numeric OrigSysID, OrigUserLocalID and
    // the text OrigStrOrderSysID.
    TOrvoStrOrderSysIDType OrigStrOrderSysID;
    TOrvoPreOrderFlag PreOrderFlag;
    char Reserved0[7];
    TOrvoErrorIdType ErrorId;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoTradeOwnerType OwnerType;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoTendererIDType TendererID;
    char Reserved1[5];
};

// Batch order request: not sent as such; reqInsertBatchOrder turns it into
// order-insert frames. BatchType '1' equal split, '2' decreasing split,
// '3' sends the first BatchOrderQty records of ReqOrderInsertField as they are.

struct COrvoReqBatchOrderInsertField {
    // This record is never sent as it is. Batch types '1' and '2' split Volume using MaxOrderQty
    // and DecreaseQty, and the top-level order fields describe the single order to split.
    TOrvoBatchType BatchType;
    TOrvoVolumeType MaxOrderQty;
    TOrvoVolumeType DecreaseQty;
    // For BatchType '3', this many entries are taken from the front of ReqOrderInsertField, so the
    // value is at most 100. For example, 3 sends entries 0, 1 and 2 unchanged.
    TOrvoVolumeType BatchOrderQty;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoBusinessUnitType BusinessUnit;
    // With 100 full order records embedded, this is a large struct. It is best kept off small
    // stacks and passed by pointer.
    COrvoReqOrderInsertField ReqOrderInsertField[100];  // BatchType '3': the orders to send
    // The library writes this after the call. Read it afterwards to learn how many insert frames
    // were produced.
    TOrvoVolumeType SplitOrderVolume;                   // out: number of orders generated
    char Reserved[13];
};

// Pushed order status and fill returns.

struct COrvoRtnOrderField {
    // A pushed order return repeats the request fields and adds the counter's view: system and
    // exchange ids, filled and leaving volume, status, frozen amounts and the time.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CmbOffsetFlag;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoTimeConditionType TimeCondition;
    TOrvoMarketType Market;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoTimeType TransactTime;
    TOrvoPriceType DiscretionPrice;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoOrderStatusType OrderStatus;
    TOrvoMoneyType Margin;
    TOrvoMoneyType FrozenPremium;
    TOrvoMoneyType FrozenFee;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    // Order and fill returns both carry RecoveryFlag. Keep it with the record when storing
    // returns.
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoOrderIDType OrigUserLocalID;
    TOrvoOrigSysIDType OrigOrderSysID;
    TOrvoStrOrderSysIDType OrigStrOrderSysID;
    TOrvoTendererIDType TendererID;
    TOrvoOrderExchangeIDType ExecID;
    char Reserved[52];
};

struct COrvoRtnTradeField {
    // In this record the offset field is named CombOffsetFlag, while in the order records it is
    // CmbOffsetFlag. Code that copies between them has to map the names by hand.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CombOffsetFlag;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoTimeConditionType TimeCondition;
    TOrvoMarketType Market;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoOrderIDType TradeID;
    // TradePrice and TradeVolume describe this fill alone. LimitPrice and Volume repeat the
    // order's own price and size.
    TOrvoPriceType TradePrice;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoTimeType TransactTime;
    TOrvoTimeType OrigTime;
    TOrvoOrderStatusType OrderStatus;
    TOrvoMoneyType TotalValueTraded;
    TOrvoSecuritiesCommissionType Commission;
    TOrvoStampTaxRateType StampTax;
    TOrvoTransferFeeRateType Transfer;
    TOrvoTotalFeeType TotalFee;
    TOrvoMoneyType Margin;
    TOrvoMoneyType Premium;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoOrderExchangeIDType ExecID;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoVolumeType CumQty;
    // The fields from RecordNum to ContAmtValue also appear at the end of COrvoRspQryTradeField,
    // so a pushed fill and a queried fill can be handled by the same code.
    TOrvoRecordNumType RecordNum;
    TOrvoSecuritiesIDType ComponentSecurityID;
    TOrvoSecuritySourceType ComponentSecuritySource;
    TOrvoQuantityType UseOldQty;
    TOrvoQuantityType ComponentTradeQty;
    TOrvoPriceType ContAmtValue;
    char Reserved[45];
};

// Tender offer (message 161) and warrant exercise (message 163).

struct COrvoReqTenderOfferOrderField {
    // The tender offer has no price field. It is described by direction, volume and TendererID,
    // and the answer and the order returns carry that TendererID back.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoVolumeType Volume;
    TOrvoOperwayType Operway;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoTendererIDType TendererID;
    char OperWayEx[3];
    char Reserved[20];
};

struct COrvoRspTenderOfferOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoVolumeType Volume;
    TOrvoMarketType Market;
    TOrvoPreOrderFlag PreOrderFlag;
    TOrvoErrorIdType ErrorId;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoTendererIDType TendererID;
    char Reserved[14];
};

struct COrvoReqWarrantExerciseOrderField {
    // A warrant exercise carries a LimitPrice and an OrderType, unlike the tender offer. Its three
    // OperWayEx bytes sit in the same place relative to ExchangeFrontID as in the order insert.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoOperwayType Operway;
    TOrvoExchangeIDType ExchangeFrontID;
    char OperWayEx[3];
    char Reserved[17];
};

struct COrvoRspWarrantExerciseOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoMarketType Market;
    TOrvoPreOrderFlag PreOrderFlag;
    TOrvoErrorIdType ErrorId;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoExchangeIDType ExchangeFrontID;
    char Reserved[11];
};

// Cancelled side of a two-sided quote (part of COrvoRtnBilateralOrderField).

struct COrvoCancelledOrderInfo {
    // COrvoRtnBilateralOrderField holds one of these for each side of the quote. Side uses the
    // direction type, and Volume is the quantity cancelled on that side.
    TOrvoOrderIDType OrderSysID;
    TOrvoVolumeType Volume;
    TOrvoDirectionType Side;
};

// Option exercise (messages 111, 112, 211, 215).

struct COrvoReqExerciseInsertField {
    // An exercise answers to UserLocalID like an order. It is cancelled with
    // COrvoReqOrderActionField, with OwnerType carried over.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoVolumeType Volume;
    TOrvoTradeOwnerType OwnerType;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    char Reserved[20];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspExerciseInsertField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoVolumeType Volume;
    TOrvoTradeOwnerType OwnerType;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoUserIDType AccountID;
    char Reserved[32];
};

struct COrvoRtnExerciseOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoVolumeType Volume;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoTradeOwnerType OwnerType;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoTimeType TransactTime;
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoUserIDType AccountID;
    char Reserved[32];
};

// Combined exercise (messages 120, 121, 124, 126).

struct COrvoReqExerciseCombInsertField {
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType LegSecuritiesID1;
    TOrvoSecuritiesIDType LegSecuritiesID2;
    // The leg volumes and OfferVolume use the short volume type, not the TOrvoVolumeType of plain
    // orders. Values must fit that narrower type.
    TOrvoShortVolumeType LegVolume1;
    TOrvoShortVolumeType LegVolume2;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType OfferVolume;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    // This is a single reserved byte, not an array. It still must be zero.
    char Reserved;
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspExerciseCombInsertField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType LegSecuritiesID1;
    TOrvoSecuritiesIDType LegSecuritiesID2;
    TOrvoShortVolumeType LegVolume1;
    TOrvoShortVolumeType LegVolume2;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType OfferVolume;
    TOrvoErrorIdType ErrorId;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoUserIDType AccountID;
    char Reserved[32];
};

struct COrvoRtnExerciseCombOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType LegSecuritiesID1;
    TOrvoSecuritiesIDType LegSecuritiesID2;
    TOrvoShortVolumeType LegVolume1;
    TOrvoShortVolumeType LegVolume2;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType OfferVolume;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoTimeType TransactTime;
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoUserIDType AccountID;
    char Reserved[20];
};

// Combination (strategy) orders (messages 118, 119, 230, 228, 229): up to four
// legs, SumLegs says how many are used.

struct COrvoCombLegField {
    // This is one leg of a strategy: the security, its side, the covered flag and a short volume.
    // The same leg layout is used in requests, returns and combination position answers.
    TOrvoSecuritiesIDType LegSecuritiesID;
    TOrvoLegSideType LegSide;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoShortVolumeType Volume;
};

struct COrvoReqOptionCombInsertField {
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderMode OrderMode;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType CombVolume;
    TOrvoCombOrderType CmbOrderType;
    TOrvoStrategyCombType StgyCmbType;
    TOrvoSecondaryOrderType SecondaryOrderID;
    // Only the first SumLegs entries of CombLeg are meaningful, up to 4. For example, a value of 2
    // uses CombLeg[0] and CombLeg[1]; keep the other two zeroed.
    TOrvoSumLegsType SumLegs;
    COrvoCombLegField CombLeg[4];
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    char Reserved[19];
};

struct COrvoRspOptionCombInsertField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderMode OrderMode;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType CombVolume;
    TOrvoCombOrderType CmbOrderType;
    TOrvoStrategyCombType StgyCmbType;
    TOrvoSecondaryOrderType SecondaryOrderID;
    TOrvoSumLegsType SumLegs;
    COrvoCombLegField CombLeg[4];
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoUserIDType AccountID;
    char Reserved[32];
};

// Combination order description carried inside the combination returns.

struct COrvoCombOrderField {
    // This struct is embedded in both combination returns as CombOrderInfo. It is packed too, so
    // its legs have no padding between them.
    TOrvoCombOrderType CmbOrderType;
    TOrvoStrategyCombType StgyCmbType;
    TOrvoSecondaryOrderType SecondaryOrderID;
    TOrvoSumLegsType SumLegs;
    COrvoCombLegField CombLeg[4];
    char Reserved[16];
};

struct COrvoRtnOptionCombOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderMode OrderMode;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType CombVolume;
    TOrvoTimeType TransactTime;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoOrderStatusType OrderStatus;
    TOrvoMoneyType Margin;
    TOrvoMoneyType FrozenPremium;
    TOrvoMoneyType FrozenFee;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    // The strategy description is nested here instead of being flattened into the return.
    COrvoCombOrderField CombOrderInfo;
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoUserIDType AccountID;
    char Reserved[75];
};

struct COrvoRtnOptionCombTradeField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderMode OrderMode;
    TOrvoTradeOwnerType OwnerType;
    TOrvoShortVolumeType CombVolume;
    TOrvoTimeType TransactTime;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoOrderStatusType OrderStatus;
    TOrvoMoneyType Margin;
    TOrvoMoneyType FrozenPremium;
    TOrvoMoneyType FrozenFee;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    COrvoCombOrderField CombOrderInfo;
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMarketType Market;
    TOrvoExchangeIDType ExchangeFrontID;
    TOrvoUserIDType AccountID;
    char Reserved[91];
};

// Covered lock and unlock, "OTU" (messages 109, 110, 209, 241).

struct COrvoReqSecuritiesLockField {
    // One record serves both lock and unlock, and Side chooses between them.
    // UnderlyingSecuritiesID names the underlying, not an option.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    TOrvoVolumeType OrderQty;
    TOrvoDirectionType Side;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    char Reserved[20];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspSecuritiesLockField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    TOrvoVolumeType OrderQty;
    TOrvoDirectionType Side;
    TOrvoErrorIdType ErrorId;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[42];
};

struct COrvoRtnSecuritiesLockField {
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    TOrvoVolumeType OrderQty;
    TOrvoDirectionType Side;
    TOrvoTimeType TransactTime;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    TOrvoStrOrderSysIDType StrOrderSysID;
    char Reserved[54];
};

// Option disposal, "OTT" (messages 131, 132, 133, 242).

struct COrvoReqOptionDisposalField {
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    TOrvoVolumeType Volume;
    // Method chooses the disposal method. The answer and the return both carry it back.
    TOrvoExerciseMethodType Method;
    TOrvoTradeOwnerType OwnerType;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    char Reserved[19];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspOptionDisposalField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType UnderlyingSecuritiesID;
    TOrvoVolumeType Volume;
    TOrvoExerciseMethodType Method;
    TOrvoTradeOwnerType OwnerType;
    TOrvoErrorIdType ErrorId;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[64];
};

struct COrvoRtnOptionDisposalField {
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoVolumeType Volume;
    TOrvoExerciseMethodType Method;
    TOrvoTimeType TransactTime;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[64];
};

// Two-sided quote, "OQO" (messages 137, 138, 139, 243).

struct COrvoReqBilateralOrderInsertField {
    // Both sides of the quote travel in one request, each with its own price, volume and effect
    // flag. A single cancel withdraws the quote.
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoTradeOwnerType OwnerType;
    TOrvoPriceType BidPx;
    TOrvoPriceType OfferPx;
    TOrvoVolumeType BidVolume;
    TOrvoVolumeType OfferVolume;
    TOrvoOffsetFlagType BidEffectFlag;
    TOrvoOffsetFlagType OfferEffectFlag;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    char Reserved[64];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspBilateralOrderInsertField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoTradeOwnerType OwnerType;
    TOrvoPriceType BidPx;
    TOrvoPriceType OfferPx;
    TOrvoVolumeType BidVolume;
    TOrvoVolumeType OfferVolume;
    TOrvoOffsetFlagType BidEffectFlag;
    TOrvoOffsetFlagType OfferEffectFlag;
    TOrvoErrorIdType ErrorId;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[64];
};

struct COrvoRtnBilateralOrderField {
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoTradeOwnerType OwnerType;
    TOrvoPriceType BidPx;
    TOrvoPriceType OfferPx;
    TOrvoVolumeType BidVolume;
    TOrvoVolumeType OfferVolume;
    TOrvoOffsetFlagType BidEffectFlag;
    TOrvoOffsetFlagType OfferEffectFlag;
    // A quote return can report cancelled volume on each side separately, using the two embedded
    // COrvoCancelledOrderInfo records.
    COrvoCancelledOrderInfo CancelledBidOrder;
    COrvoCancelledOrderInfo CancelledOfferOrder;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[64];
};

// Margin request, "OMR" (messages 143, 144, 244).

struct COrvoReqOptionMarginField {
    TOrvoOrderIDType UserLocalID;
    // The margin request names only a margin account. The return reports TotalMarginAmt and
    // AvailabeMarginAmt (that spelling is the field's real name).
    TOrvoMarginAcctType MarginAcct;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoOperwayType Operway;
    char Reserved[8];
    TOrvoErrorIdType ErrorId;
};

struct COrvoRspOptionMarginField {
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderIDType UserLocalID;
    TOrvoMarginAcctType MarginAcct;
    TOrvoErrorIdType ErrorId;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[64];
};

struct COrvoRtnOptionMarginField {
    TOrvoOrderIDType UserLocalID;
    TOrvoOrderIDType OrderSysID;
    TOrvoMarginAcctType MarginAcct;
    TOrvoPriceType TotalMarginAmt;
    TOrvoPriceType AvailabeMarginAmt;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[64];
};

// Order and fill queries (messages 19 to 22); StartNum/Num page the request,
// EndNum/QryAgain/TotalNum the answer.

struct COrvoReqQryOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoOrderIDType UserLocalID;
    TOrvoShortTimeType TimeStart;
    TOrvoShortTimeType TimeEnd;
    // StartNum and Num together choose the page of records wanted. While an answer's QryAgain says
    // more records remain, issue another request with StartNum moved on from the EndNum just
    // received.
    TOrvoVolumeType StartNum;
    TOrvoVolumeType Num;
    TOrvoSortType SortType;
    // QryOrderStatus and QryBusinessType narrow the query. The trade query has neither field.
    TOrvoQryStatusType QryOrderStatus;
    TOrvoQryBusinessType QryBusinessType;
    char Reserved[115];
};

struct COrvoRspQryOrderField {
    TOrvoOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CmbOffsetFlag;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoTimeConditionType TimeCondition;
    TOrvoMarketType Market;
    TOrvoOperwayType Operway;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoTimeType TransactTime;
    TOrvoPriceType DiscretionPrice;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSecuritiesCommissionType Commission;
    TOrvoStampTaxRateType StampTax;
    TOrvoTransferFeeRateType Transfer;
    TOrvoTrafficFeeType TrafficFee;
    TOrvoTotalFeeType TotalFee;
    TOrvoMoneyType Margin;
    TOrvoMoneyType FrozenPremium;
    TOrvoUserIDType AccountID;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMessageIDType OrderMessageId;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoPreOrderFlag PreOrderFlag;
    TOrvoErrorIdType ErrorId;
    // EndNum, QryAgain and TotalNum describe the paging position. QryAgain uses the header's
    // IsLast type even though it answers the question of whether to query again.
    TOrvoVolumeType EndNum;
    TOrvoIsLastType QryAgain;
    TOrvoVolumeType TotalNum;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoPriceType TradeAmount;
    TOrvoUnSyncOrderFlag UnSyncOrderFlag;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoStrOrderSysIDType OrigStrOrderSysID;
    TOrvoOrderSourceType OrderSource;
    // This ExchangeFrontID uses the integer form TOrvoExchangeIDIntType, unlike the
    // TOrvoExchangeIDType in the order records. Copying between them needs a value conversion, not
    // a byte copy.
    TOrvoExchangeIDIntType ExchangeFrontID;
    char OperWayEx[3];
    TOrvoTendererIDType TendererID;
    char Reserved[21];
};

struct COrvoReqQryTradeField {
    TOrvoOrderIDType OrderSysID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoShortTimeType TimeStart;
    TOrvoShortTimeType TimeEnd;
    TOrvoOrderIDType UserLocalID;
    TOrvoVolumeType StartNum;
    TOrvoVolumeType Num;
    TOrvoSortType SortType;
    char Reserved[115];
};

struct COrvoRspQryTradeField {
    TOrvoOrderIDType UserLocalID;
    TOrvoDateType TradingDay;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoShortTimeType OrderTime;
    TOrvoShortTimeType TradeTime;
    TOrvoPriceType TradePrice;
    TOrvoPriceType TradeAmount;
    TOrvoOrderIDType TradeID;
    TOrvoMarketType Market;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CmbOffsetFlag;
    TOrvoSecuritiesCommissionType Commission;
    TOrvoStampTaxRateType StampTax;
    TOrvoTransferFeeRateType Transfer;
    TOrvoTotalFeeType TotalFee;
    TOrvoMoneyType Margin;
    TOrvoMoneyType Premium;
    TOrvoUserIDType AccountID;
    TOrvoOrderStatusType OrderStatus;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoOrderExchangeIDType ExecID;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoVolumeType EndNum;
    TOrvoIsLastType QryAgain;
    TOrvoVolumeType TotalNum;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoOrderSourceType OrderSource;
    TOrvoOrderTypeType OrderType;
    TOrvoRecordNumType RecordNum;
    TOrvoSecuritiesIDType ComponentSecurityID;
    TOrvoSecuritySourceType ComponentSecuritySource;
    TOrvoQuantityType UseOldQty;
    TOrvoQuantityType ComponentTradeQty;
    TOrvoPriceType ContAmtValue;
    char Reserved[14];
};

// Order-flow record (query message 52).

struct COrvoRspQryOrderFlowField {
    TOrvoUserIDType AccountID;
    // FlowCount is reported per account and Market.
    TOrvoFlowCountType FlowCount;
    TOrvoMarketType Market;
    char Reserved[63];
};

// QFII queries (messages 155 to 160).

struct COrvoReqQryQFIIOrderField {
    TOrvoOrderIDType OrderSysID;
    TOrvoSecuritiesIDType SecuritiesID;
    // In the QFII records, UserLocalID has its own type, TOrvoQFIIOrderIDType. It cannot be
    // swapped with the UserLocalID of ordinary orders without converting.
    TOrvoQFIIOrderIDType UserLocalID;
    TOrvoShortTimeType TimeStart;
    TOrvoShortTimeType TimeEnd;
    TOrvoVolumeType StartNum;
    TOrvoVolumeType Num;
    TOrvoSortType SortType;
    TOrvoQryStatusType QryOrderStatus;
    char Reserved[87];
};

struct COrvoRspQryQFIIOrderField {
    TOrvoQFIIOrderIDType UserLocalID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CmbOffsetFlag;
    TOrvoPriceType LimitPrice;
    TOrvoVolumeType Volume;
    TOrvoOrderTypeType OrderType;
    TOrvoTimeConditionType TimeCondition;
    TOrvoMarketType Market;
    TOrvoOperwayType Operway;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoTimeType TransactTime;
    TOrvoPriceType DiscretionPrice;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoOrderStatusType OrderStatus;
    TOrvoSecuritiesCommissionType Commission;
    TOrvoStampTaxRateType StampTax;
    TOrvoTransferFeeRateType Transfer;
    TOrvoTrafficFeeType TrafficFee;
    TOrvoTotalFeeType TotalFee;
    TOrvoMoneyType Margin;
    TOrvoMoneyType FrozenPremium;
    TOrvoUserIDType AccountID;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoBusinessUnitType BusinessUnit;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoMessageIDType OrderMessageId;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoPreOrderFlag PreOrderFlag;
    TOrvoErrorIdType ErrorId;
    TOrvoVolumeType EndNum;
    TOrvoIsLastType QryAgain;
    TOrvoVolumeType TotalNum;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoPriceType TradeAmount;
    TOrvoUnSyncOrderFlag UnSyncOrderFlag;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoStrOrderSysIDType OrigStrOrderSysID;
    TOrvoOrderSourceType OrderSource;
    TOrvoExchangeIDIntType ExchangeFrontID;
    char Reserved[64];
};

struct COrvoReqQryQFIITradeField {
    TOrvoOrderIDType OrderSysID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoShortTimeType TimeStart;
    TOrvoShortTimeType TimeEnd;
    TOrvoQFIIOrderIDType UserLocalID;
    TOrvoVolumeType StartNum;
    TOrvoVolumeType Num;
    TOrvoSortType SortType;
    // This flag appears in both the QFII trade request and its answer, so the answer shows which
    // kind of fill query produced it.
    TOrvoQryEtfTradeFlag QryEtfTradeFlag;
    char Reserved[114];
};

struct COrvoRspQryQFIITradeField {
    TOrvoQFIIOrderIDType UserLocalID;
    TOrvoDateType TradingDay;
    TOrvoVolumeType TradeVolume;
    TOrvoVolumeType LeavesVolume;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoShortTimeType OrderTime;
    TOrvoShortTimeType TradeTime;
    TOrvoPriceType TradePrice;
    TOrvoPriceType TradeAmount;
    TOrvoOrderIDType TradeID;
    TOrvoMarketType Market;
    TOrvoCoveredFlagType CoveredOrUncovered;
    TOrvoOrderIDType OrderSysID;
    TOrvoOrderExchangeIDType OrderExchangeID;
    TOrvoDirectionType Direction;
    TOrvoOffsetFlagType CmbOffsetFlag;
    TOrvoSecuritiesCommissionType Commission;
    TOrvoStampTaxRateType StampTax;
    TOrvoTransferFeeRateType Transfer;
    TOrvoTotalFeeType TotalFee;
    TOrvoMoneyType Margin;
    TOrvoMoneyType Premium;
    TOrvoUserIDType AccountID;
    TOrvoOrderStatusType OrderStatus;
    TOrvoStrOrderSysIDType StrOrderSysID;
    TOrvoOrderExchangeIDType ExecID;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoVolumeType EndNum;
    TOrvoIsLastType QryAgain;
    TOrvoVolumeType TotalNum;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoOrderSourceType OrderSource;
    TOrvoOrderTypeType OrderType;
    TOrvoRecordNumType RecordNum;
    TOrvoSecuritiesIDType ComponentSecurityID;
    TOrvoSecuritySourceType ComponentSecuritySource;
    TOrvoQuantityType UseOldQty;
    TOrvoQuantityType ComponentTradeQty;
    TOrvoPriceType ContAmtValue;
    TOrvoQryEtfTradeFlag QryEtfTradeFlag;
    char Reserved[64];
};

struct COrvoReqQryQFIIPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoMarketType Market;
    char Reserved[104];
};

struct COrvoRspQryQFIIStockPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoQFIIPositionType TdBuyPosition;
    // TdSellPosition uses the stock position type TOrvoTdSellPositionType. Its neighbours use
    // TOrvoQFIIPositionType.
    TOrvoTdSellPositionType TdSellPosition;
    TOrvoQFIIPositionType UnTdBuyPosition;
    TOrvoQFIIPositionType UnTdSellPosition;
    TOrvoQFIIPositionType YdPosition;
    TOrvoQFIIPositionType YdPositionLeft;
    TOrvoTotalCostType TotalCost;
    TOrvoMarketType Market;
    TOrvoDayTradingType DayTrading;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoQFIIPositionType TdCreationQty;
    TOrvoQFIIPositionType TdRedemptionQty;
    TOrvoQFIIPositionType UnTdCreationQty;
    TOrvoQFIIPositionType InOutPosition;
    TOrvoQFIIPositionType UnTdRedemptionQty;
    TOrvoQFIIPositionType UnTdSellFromRedemptionQty;
    TOrvoQFIIPositionType UnTdSellFromCreationQty;
    char Reserved[141];
};

// Fund and position queries (messages 23 to 26, 31 to 34, 45, 46).
// COrvoReqQryClientAccountField serves the stock and the option fund query,
// COrvoReqQryPositionField both position queries.

struct COrvoReqQryClientAccountField {
    // The stock and the option fund query both use this request. Which answer record comes back
    // depends on the query, not on this record.
    TOrvoUserIDType AccountID;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryStockClientAccountField {
    TOrvoUserIDType AccountID;
    TOrvoAcctStatusType AcctStatus;
    TOrvoFrozeMarginType FrozeCapital;
    TOrvoFrozenFeeType FrozenFee;
    TOrvoUsedFeeType UsedFee;
    TOrvoTotalFundType InitTotalFund;
    // InitTotalFund and TotalFund use the same type, so the two are directly comparable.
    TOrvoTotalFundType TotalFund;
    TOrvoSellFund SellFund;
    TOrvoBuyFund BuyFund;
    TOrvoCurrGainLossType CurrGainLoss;
    TOrvoTotalGainLossType TotalGainLoss;
    TOrvoAvailableFundType AvailableFund;
    TOrvoMarketType Market;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoFrozenFundType FrozenFund;
    TOrvoWithdrawableFundType WithdrawableFund;
    TOrvoMoneyType ReferenceAsset;
    TOrvoMoneyType TotalReferenceMarketCap;
    TOrvoMoneyType OrigWithdrawableFund;
    char Reserved[62];
};

struct COrvoRspQryOptionClientAccountField {
    TOrvoUserIDType AccountID;
    TOrvoAcctStatusType AcctStatus;
    TOrvoMoneyType Margin;
    TOrvoMoneyType FrozenMargin;
    TOrvoMoneyType Premium;
    TOrvoMoneyType FrozenPremium;
    TOrvoMoneyType Fee;
    TOrvoMoneyType FrozenFee;
    TOrvoMoneyType PosGainLoss;
    TOrvoMoneyType CloseGainLoss;
    TOrvoMoneyType Available;
    TOrvoMoneyType Withdraw;
    TOrvoMoneyType Deposit;
    TOrvoTotalFundType InitTotalFund;
    TOrvoTotalFundType TotalFund;
    TOrvoMoneyType DayMargin;
    TOrvoMarketType Market;
    TOrvoMoneyType TotalQuota;
    TOrvoMoneyType UsedQuota;
    char Reserved[112];
};

struct COrvoReqQryPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoMarketType Market;
    char Reserved[127];
};

struct COrvoRspQryStockPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoSecuritiesType SecuritiesType;
    // These two reserved bytes between SecuritiesType and SecuritiesSubType must stay in place, or
    // every later offset would shift.
    char Reserved1[2];
    TOrvoSecuritiesSubTypeType SecuritiesSubType;
    TOrvoTdBuyPositionType TdBuyPosition;
    TOrvoTdSellPositionType TdSellPosition;
    TOrvoUnTdPositionType UnTdBuyPosition;
    TOrvoUnTdPositionType UnTdSellPosition;
    TOrvoUnTdFrozenCapType UnTdFrozenCap;
    TOrvoYdPositionType YdPosition;
    TOrvoYdPositionCostType YdTotalCost;
    TOrvoYdPositionLeftType YdPositionLeft;
    TOrvoTotalPositionType TotalPosition;
    TOrvoTotalCostType TotalCost;
    TOrvoAvgPxType AvgPrice;
    TOrvoCoveredFrozenPositionType CoveredFrozenPosition;
    TOrvoMarketType Market;
    TOrvoRemainingPosition RemainingPosition;
    TOrvoAvailablePosition AvailablePosition;
    TOrvoDayTradingType DayTrading;
    TOrvoInvestorIDType InvestorID;
    TOrvoUserIDType CustID;
    TOrvoFrozenPositionType FrozenPosition;
    TOrvoCoveredFrozenPositionType AvailableCoverLockPosition;
    // The ETF creation and redemption quantities use TOrvoQtyType rather than a position type.
    TOrvoQtyType AvailableCreationQty;
    TOrvoQtyType AvailableRedemptionQty;
    TOrvoMoneyType ReferenceMarketCap;
    char Reserved[49];
};

struct COrvoRspQryOptionPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoOptionsTypeType OptionType;
    TOrvoSecuritiesIDType UnderlySecuritiesID;
    TOrvoSecuritiesNameType UnderlySecuritiesName;
    TOrvoExerciseDayType ExerciseDay;
    // The long and short yesterday positions come in both an initial form (Init…) and a current
    // form. The current form changes through the day, the initial one does not.
    TOrvoPositionType InitLongYdPosition;
    TOrvoPositionType InitShortYdPosition;
    TOrvoMoneyType OptionMarketValue;
    TOrvoPositionType CurrentPosition;
    TOrvoPositionType AvailablePosition;
    TOrvoPositionType LongYdPosition;
    TOrvoPositionType LongPosition;
    TOrvoPositionType ShortYdPosition;
    TOrvoPositionType ShortPosition;
    TOrvoPositionType TdOpenPosition;
    TOrvoUnTdPositionType UnTdOpenPosition;
    TOrvoPositionType TdClosePosition;
    TOrvoUnTdPositionType UnTdClosePosition;
    TOrvoMoneyType Margin;
    TOrvoMoneyType OpenMargin;
    TOrvoMoneyType CloseMargin;
    TOrvoAveragePriceType AvgPrice;
    TOrvoUnTdFrozenCapType UnTdFrozenCap;
    TOrvoUnTdFrozenPremiumType UnTdFrozenPrem;
    TOrvoMarketType Market;
    TOrvoSpeculationRatioType SpecRatio;
    TOrvoAveragePriceType AvgBoughtPrice;
    TOrvoAveragePriceType AvgSoldPrice;
    TOrvoPositionType UnTdOpenBoughtPos;
    TOrvoPositionType UnTdCloseSellPos;
    TOrvoPositionType LongCombPosition;
    TOrvoPositionType ShortCombPosition;
    TOrvoPositionType CoveredPos;
    TOrvoPositionType UnTdOpenCoveredPos;
    TOrvoPositionType UnTdCloseCoveredPos;
    char Reserved[47];
};

struct COrvoReqQryOptionCombPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    char Reserved[120];
};

struct COrvoRspQryOptionCombPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecondaryOrderType SecondaryOrderID;
    TOrvoStrategyCombType StgyCmbType;
    TOrvoMoneyType Margin;
    TOrvoVolumeType CombVolume;
    TOrvoVolumeType UnCombVolume;
    TOrvoMoneyType InitMargin;
    TOrvoVolumeType InitCombVolume;
    TOrvoSumLegsType SumLegs;
    // As in the combination orders, only the first SumLegs entries of CombLeg hold legs.
    COrvoCombLegField CombLeg[4];
    TOrvoMarketType Market;
    TOrvoVolumeType UnTdCombVolume;
    TOrvoVolumeType UnTdUnCombVolume;
    TOrvoStrOrderSysIDType StrOrderSysID;
    char Reserved[85];
};

// Securities and fee queries (messages 27 to 30, 35 to 38).

struct COrvoReqQrySecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryStockSecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoSecuritiesNameType SecuritiesName;
    TOrvoSecuritiesType SecuritiesType;
    char Reserved1[2];
    // The securities answer has reserved runs at fixed places: two bytes before SecuritiesSubType
    // and four after it. Even though they carry nothing, they must be kept.
    TOrvoSecuritiesSubType SecuritiesSubType;
    char Reserved2[4];
    TOrvoMinTickPriceType TickPrice;
    TOrvoCurrencyType Currency;
    TOrvoSecuritiesParValue ParValue;
    TOrvoPreSettlePriceType PreSettlePrice;
    TOrvoLimitPriceClassType LimitPriceClass;
    // The volume limits come in eight variants: limit and market orders, buy and sell, maximum and
    // minimum. Pick the field by order type and side.
    TOrvoMaxLimitOrderVolumeType MaxLimitBuyVolume;
    TOrvoMaxLimitOrderVolumeType MaxLimitSellVolume;
    TOrvoMinLimitOrderVolumeType MinLimitBuyVolume;
    TOrvoMinLimitOrderVolumeType MinLimitSellVolume;
    TOrvoMaxMarketOrderVolumeType MaxMarketBuyVolume;
    TOrvoMaxMarketOrderVolumeType MaxMarketSellVolume;
    TOrvoMinMarketOrderVolumeType MinMarketBuyVolume;
    TOrvoMinMarketOrderVolumeType MinMarketSellVolume;
    TOrvoLowerPriceType LowerPrice;
    TOrvoUpperPriceType UpperPrice;
    TOrvoMarketType Market;
    TOrvoDayTradingType DayTrading;
    TOrvoStockLevel StockLevel;
    TOrvoLotSize LotSize;
    TOrvoIssueType IssueType;
    TOrvoIsRegistration IsRegistration;
    TOrvoIsNoTrading IsNoTrading;
    TOrvoPriceType PreClosePrice;
    char Reserved[110];
};

struct COrvoRspQryOptionSecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoTradeOptionCodeType TradeOptionCode;
    TOrvoSecuritiesNameType SecuritiesName;
    TOrvoOptionsTypeType OptionType;
    TOrvoSecuritiesIDType UnderlySecuritiesID;
    TOrvoSecuritiesNameType UnderlySecuritiesName;
    TOrvoUnderlyingType UnderlySecuritiesType;
    TOrvoSecuritiesSubTypeType UnderlySecuritiesSubType;
    TOrvoCPFlagType CPFlag;
    TOrvoExercisePriceType ExercisePrice;
    // ExerciseDate and DeliveryDate use TOrvoShortTimeType, while StartDate, EndDate and
    // ExpireDate use TOrvoDateType. Parse each according to its own type.
    TOrvoShortTimeType ExerciseDate;
    TOrvoShortTimeType DeliveryDate;
    TOrvoMultiUnitType MultiUnit;
    TOrvoProductIDType ProductID;
    TOrvoMinTickPriceType TickPrice;
    TOrvoUncoveredPositionType UncoveredPosition;
    TOrvoPreSettlePriceType PreSettlePrice;
    TOrvoUnderlyPreClosePriceType UnderlyPreClosePrice;
    TOrvoMarginUnitType MarginUnit;
    TOrvoLimitPriceClassType LimitPriceClass;
    TOrvoMaxLimitOrderVolumeType MaxLimitBuyVolume;
    TOrvoMaxLimitOrderVolumeType MaxLimitSellVolume;
    TOrvoMinLimitOrderVolumeType MinLimitBuyVolume;
    TOrvoMinLimitOrderVolumeType MinLimitSellVolume;
    TOrvoMaxMarketOrderVolumeType MaxMarketBuyVolume;
    TOrvoMaxMarketOrderVolumeType MaxMarketSellVolume;
    TOrvoMinMarketOrderVolumeType MinMarketBuyVolume;
    TOrvoMinMarketOrderVolumeType MinMarketSellVolume;
    TOrvoYdClosePxType YdClosePrice;
    TOrvoYdSettlePxType YdSettlePrice;
    TOrvoLowerPriceType LowerPrice;
    TOrvoUpperPriceType UpperPrice;
    TOrvoDateType StartDate;
    TOrvoDateType EndDate;
    TOrvoDateType ExpireDate;
    TOrvoMarketType Market;
    TOrvoUserIDType AccountID;
    char Reserved[113];
};

struct COrvoReqQryStockFeeField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDepartmentIDType DepartID;
    TOrvoSecuritiesType SecuritiesType;
    char Reserved[127];
};

struct COrvoRspQryStockFeeField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDepartmentIDType DepartID;
    TOrvoStampTaxRateType StampTaxRate;
    TOrvoTransferFeeRateType TransferFee;
    TOrvoSecuritiesCommissionType CommRate;
    TOrvoTrafficFeeType TrafficFee;
    TOrvoMarketType Market;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoMinCommissionType MinCommission;
    TOrvoMoreFreeze MoreFreeze;
    TOrvoETFCreationRedemptionExtraFee ETFCreationRedemptionExtraFee;
    TOrvoETFCreationRedemptionCommFeeRate ETFCreationRedemptionCommFeeRate;
    TOrvoETFCreationRedemptionTransferFeeRate ETFCreationRedemptionTransferFeeRate;
    char Reserved[86];
};

struct COrvoReqQryOptionMarginFeeField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDepartmentIDType DepartID;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryOptionMarginFeeField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoDepartmentIDType DepartID;
    TOrvoMoneyType CommissionRate;
    TOrvoMoneyType SettlementFee;
    TOrvoMoneyType ExerciseFee;
    TOrvoMoneyType MarginRate;
    TOrvoEntrustTypeType EntrustType;
    // The field is named ChangingType, even though its type is TOrvoChargingTypeType.
    TOrvoChargingTypeType ChangingType;
    TOrvoMarketType Market;
    char Reserved[133];
};

// Quota, investor and program-trading control (messages 61 to 64, 69, 70).

struct COrvoReqQryStockQuotaField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryStockQuotaField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesType SecuritiesType;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoStockQuotaType StockQuota;
    TOrvoStockQuotaType StockHoldQuota;
    TOrvoStockQuotaType StockAvlQuota;
    TOrvoMarketType Market;
    TOrvoStockQuotaType MainBoardStockQuota;
    TOrvoStockQuotaType TechBoardStockQuota;
    char Reserved[111];
};

struct COrvoReqQryInvestorInfoField {
    TOrvoUserIDType AccountID;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryInvestorInfoField {
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    TOrvoInvestorIDType InvestorID;
    TOrvoInvestorNameType InvestorName;
    TOrvoInvestorRightsType InvestorRights;
    TOrvoInvestorPbuType InvestorPbu;
    TOrvoUserIDType CustID;
    TOrvoInvestorFlag InvestorFlag;
    char Reserved[112];
};

struct COrvoReqQryPrcProgramInfoField {
    TOrvoUserIDType AccountID;
    // The value sent here chooses the program type whose limits come back. It also decides which
    // member of LimitInfo is filled in the answer.
    TOrvoPrcProgramType PrcProgramType;
    char Reserved[20];
};

// Program-trading limits: the two views of COrvoRspQryPrcProgramInfoField::LimitInfo.

struct COrvoRspQryDailyLimitInfoField {
    TOrvoPrcProgramTresholdType OrderCountLimit;
    TOrvoCurrentOrderCountType CurrentOrderCount;
    TOrvoPrcSecuritiesType PrcSecuritiesType;
    char Reserved[30];
};

struct COrvoRspQryRateLimitInfoField {
    // The rate-limit view counts RateLimit per timeUnit. The daily view has OrderCountLimit and
    // CurrentOrderCount instead.
    TOrvoTimeUnitType timeUnit;
    TOrvoPrcProgramTresholdType RateLimit;
    TOrvoPrcSecuritiesType PrcSecuritiesType;
    char Reserved[30];
};

// LimitInfo of COrvoRspQryPrcProgramInfoField: PrcProgramType 1 fills
// DailyLimit, 2 fills RateLimit; other types carry neither.
union COrvoPrcProgramLimitInfo {
    // Only one member is written for a given PrcProgramType, so read the one that PrcProgramType
    // names. Reading the other member gives bytes that were not written for that view.
    COrvoRspQryDailyLimitInfoField DailyLimit;  // PrcProgramType 1
    COrvoRspQryRateLimitInfoField RateLimit;    // PrcProgramType 2
};

struct COrvoRspQryPrcProgramInfoField {
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    TOrvoPrcProgramType PrcProgramType;
    TOrvoPrcProgramEnableType Enable;
    // For example, PrcProgramType 1 means reading LimitInfo.DailyLimit.OrderCountLimit. Any type
    // other than 1 or 2 means LimitInfo carries no limit at all.
    COrvoPrcProgramLimitInfo LimitInfo;  // meaning chosen by PrcProgramType
    char Reserved[60];
};

// ETF creation and redemption (messages 96 to 99).

struct COrvoReqQryETFCreationRedemptionSecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    char Reserved[120];
};

struct COrvoRspQryETFCreationRedemptionSecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoSecurityName SecurityName;
    TOrvoSecuritySourceType SecuritiesSource;
    TOrvoQuantityType CreationRedemptionUnit;
    TOrvoPriceType EstimateCashComponent;
    TOrvoPriceType MaxCashRatio;
    TOrvoRightFlag CreationRight;
    TOrvoRightFlag RedemptionRight;
    // RecordNum and TotalRecordNum come with each ETF record in the answer.
    TOrvoRecordNumType RecordNum;
    TOrvoTotalRecordNum TotalRecordNum;
    TOrvoPriceType CashComponent;
    TOrvoPriceType NAVperCU;
    TOrvoPriceType NAV;
    TOrvoPriceType DividendPerCU;
    TOrvoRightFlag CustomerCreationDisallows;
    TOrvoRightFlag CustomerRedemptionDisallows;
    char Reserved[149];
};

struct COrvoReqQryETFCreationRedemptionComponentSecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    // This field selects the component within the ETF named by SecuritiesID.
    TOrvoSecuritiesIDType ComponentSecurityId;
    char Reserved[112];
};

struct COrvoRspQryETFCreationRedemptionComponentSecuritiesField {
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoSecuritiesIDType ComponentSecurityId;
    TOrvoSecurityName ComponentSecurityName;
    TOrvoSecuritySourceType ComponentSecuritySource;
    TOrvoSubstituteFlag SubstituteFlag;
    TOrvoQuantityType ComponentShare;
    TOrvoPriceType PremiumRatio;
    TOrvoPriceType DiscountRatio;
    TOrvoPriceType CreationCashSubstitute;
    TOrvoPriceType RedemptionCashSubstitute;
    char Reserved[160];
};

// Gateways (messages 75 to 77, 153, 154).

struct COrvoReqQryExChangeGateWayField {
    TOrvoUserIDType AccountID;
    char Reserved[49];
};

struct COrvoRspQryExChangeGateWayField {
    // The pushed gateway record has the same members in the same order as the query answer record,
    // so the same code can read either one.
    TOrvoUserIDType AccountID;
    TOrvoChannelType ChannelType;
    TOrvoGateWayID GateWayID;
    TOrvoGateWayType GateWayType;
    TOrvoGateWayStatus GateWayStatus;
    TOrvoEnterTime EnterTime;
    TOrvoMarketType Market;
    char Reserved[100];
};

struct COrvoRtnExChangeGateWayField {
    TOrvoUserIDType AccountID;
    TOrvoChannelType ChannelType;
    TOrvoGateWayID GateWayID;
    TOrvoGateWayType GateWayType;
    TOrvoGateWayStatus GateWayStatus;
    TOrvoEnterTime EnterTime;
    TOrvoMarketType Market;
    char Reserved[100];
};

struct COrvoReqQryAvailableGateWayRecordField {
    TOrvoUserIDType AccountID;
    // This is a one-byte reserved field sitting in front of the TOrvoReservedType block. Both must
    // be zero.
    char Reserved0;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryAvailableGateWayRecordField {
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    // Bid and bond gateways are reported separately, per Market.
    TOrvoGateWay BidGateWays;
    TOrvoGateWay BondGateWays;
    TOrvoReserved3Type Reserved;
};

// Fund transfer (messages 39 to 44, 127). The answers to 39 and 41 may carry a
// 256-byte error text behind the record; the library folds it into ErrorMsg.

struct COrvoReqCapTransferField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoRtnDateType RtnDate;
    TOrvoMoneyType Fundamt;
    TOrvoRemarkType RemarkMsg;
    // The field's type is TOrvoCallOneceFlag, spelled that way. The position transfer request uses
    // the same flag.
    TOrvoCallOneceFlag CallOnce;
    TOrvoBranchNoType BranchNo;
    TOrvoUserIDType CustID;
    TOrvoTransferType TransferType;
    char Reserved[43];
};

struct COrvoRspCapTransferField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoSnoType Sno;
    TOrvoMoneyType BefFundavl;
    TOrvoMoneyType Fundbal;
    TOrvoMoneyType AftFundavl;
    TOrvoMoneyType BefCashbal;
    TOrvoMoneyType AftCashbal;
    TOrvoMoneyType Fundamt;
    // ctErrorId and ctErrorMsg report the central trading result on their own, apart from the
    // header error. For answers to messages 39 and 41, the library also folds the 256-byte
    // trailing text into the error message.
    TOrvoCentralTradingErrorIdType ctErrorId;
    TOrvoCentralTradingErrorMsgType ctErrorMsg;
    TOrvoIsUpdateFpgaFundType IsUpdateFpgaFund;
    TOrvoTransferType TransferType;
    char Reserved[10];
};

struct COrvoReqQryCapTransferRecordField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoReserved1Type Reserved;
};

struct COrvoRspQryCapTransferRecordField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoMoneyType Fundamt;
    TOrvoDirectionType Direction;
    TOrvoSnoType Sno;
    TOrvoShortTimeType Time;
    TOrvoMarketType Market;
    TOrvoActionSourceType ActionSource;
    char Reserved[62];
};

struct COrvoRtnCapTransferDetailsField {
    TOrvoUserIDType AccountID;
    TOrvoMoneyType Fundamt;
    TOrvoTransferDirectionType Direction;
    TOrvoShortTimeType Time;
    TOrvoTradeSystemIDType SystemID;
    // The return carries two system ids, SystemID and SystemID1, both of the same type.
    TOrvoTradeSystemIDType SystemID1;
    TOrvoMoneyType Available;
    TOrvoSubClientIndexType SubClientIndex;
    TOrvoRecoveryFlagType RecoveryFlag;
    TOrvoMarketType Market;
    char Reserved[31];
};

// Position transfer (messages 55 to 58, 151, 152).

struct COrvoReqPosTransferField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoInvestorIDType InvestorID;
    TOrvoMarketIDType MarketID;
    TOrvoSecuritiesIDType SecuritiesID;
    // Volume is signed here (TOrvoSignedVolumeType), as is stkeffect in the answer. The transfer
    // record query returns Stkeffect as an unsigned TOrvoVolumeType.
    TOrvoSignedVolumeType Volume;
    TOrvoDirectionType Direction;
    TOrvoRemarkType RemarkMsg;
    TOrvoCallOneceFlag CallOnce;
    TOrvoBranchNoType BranchNo;
    TOrvoUserIDType CustID;
    char Reserved[44];
};

struct COrvoRspPosTransferField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoInvestorIDType InvestorID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoIsUpdateFpgaFundType IsUpdateFpgaStock;
    TOrvoSnoType Sno;
    TOrvoSignedVolumeType stkeffect;
    TOrvoCentralTradingErrorMsgType ptErrorMsg;
    char Reserved[44];
};

struct COrvoReqQryPositionTransferRecordField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryPositionTransferRecordField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoVolumeType Stkeffect;
    TOrvoDirectionType Direction;
    TOrvoIsUpdateFpgaFundType IsUpdateFpgaFund;
    TOrvoCentralTradingErrorMsgType posTransMsg;
    TOrvoShortTimeType Time;
    TOrvoSnoType Sno;
    char Reserved[59];
};

// Combined in/out position (messages 71 to 74, 78). The request frame carries
// 128 zero bytes behind the 156-byte record.

struct COrvoReqInOutPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoVolumeType Volume;
    TOrvoInOutDirectionType InOutDirection;
    // These 128 reserved bytes are part of the 156-byte record. The further 128 zero bytes the
    // frame needs come after the record and are not a member of it.
    char Reserved[128];
};

struct COrvoRspInOutPositionField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoInvestorIDType InvestorID;
    TOrvoIsUpdateFpgaFundType IsUpdateFpgaStock;
    TOrvoSnoType Sno;
    TOrvoVolumeType Volume;
    TOrvoInOutDirectionType InOutDirection;
    TOrvoCentralTradingErrorIdType ctErrorId;
    // The in/out answer uses the long central error text type, while the fund and position
    // transfer answers use the short type.
    TOrvoCentralTradingErrorMsgLongType ctErrorMsg;
    char Reserved[128];
};

struct COrvoReqQryInOutPositionDetailsField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    char Reserved[128];
};

struct COrvoRspQryInOutPositionDetailsField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoVolumeType Stkeffect;
    TOrvoInOutDirectionType InOutDirection;
    TOrvoIsUpdateFpgaFundType IsUpdateFpgaStock;
    TOrvoErrorIDType ErrorId;
    // This record carries two error pairs: ErrorId/ErrorMsg and ctErrorId/ctErrorMsg.
    TOrvoErrorMsgType ErrorMsg;
    TOrvoCentralTradingErrorIdType ctErrorId;
    TOrvoCentralTradingErrorMsgLongType ctErrorMsg;
    TOrvoShortTimeType Time;
    TOrvoActionSourceType ActionSource;
    TOrvoSnoType Sno;
    char Reserved[123];
};

struct COrvoRtnInOutPositionField {
    TOrvoUserIDType AccountID;
    TOrvoSecuritiesIDType SecuritiesID;
    TOrvoMarketType Market;
    TOrvoVolumeType Volume;
    TOrvoInOutDirectionType InOutDirection;
    // Because of pack(1), this 64-bit value may be unaligned. Copy it out by value rather than
    // taking its address.
    int64_t SerialNum;  // 64-bit signed
    TOrvoEnterTime Time;
    TOrvoInOutMode InOutMode;
    char Reserved[64];
};

// Central trading fund (messages 59, 60).

struct COrvoReqQryCentralTradingFundField {
    TOrvoOrgIDType OrgID;
    // The field is spelled CustId here, while other records use CustID.
    TOrvoUserIDType CustId;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoRemarkType RemarkMsg;
    TOrvoReservedType Reserved;
};

struct COrvoRspQryCentralTradingFundField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType CustId;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoMoneyType Fundbal;
    TOrvoMoneyType Fundavl;
    TOrvoMoneyType Fund;
    TOrvoFundType Fundseq;
    TOrvoReservedType Reserved;
};

// Manager-channel fund transfer and fund query (manager messages 15 to 20, 81).

struct COrvoReqBTCapTransferManagerField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoMoneyType Fundamt;
    TOrvoDirectionType Direction;
    char Reserved[63];
};

struct COrvoRspBTCapTransferManagerField {
    // The answer, the return and the transfer query all carry UniqueNumber, so the asynchronous
    // return can be matched to the request's answer.
    TOrvoUniqueNumberType UniqueNumber;
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoMoneyType Fundamt;
    TOrvoDirectionType Direction;
    char Reserved[63];
};

struct COrvoRtnBtCapTransferManagerField {
    TOrvoUniqueNumberType UniqueNumber;
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoMoneyType Fundamt;
    TOrvoDirectionType Direction;
    // Status is a plain char here, while the query answer's Status uses TOrvoOrderStatusType.
    char Status;
    char Reserved[63];
};

struct COrvoReqQryBTCapTransferManagerField {
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    char Reserved[63];
};

struct COrvoRspQryBTCapTransferManagerField {
    TOrvoUniqueNumberType UniqueNumber;
    TOrvoOrgIDType OrgID;
    TOrvoUserIDType AccountID;
    TOrvoCurrencyType Currency;
    TOrvoMoneyType Fund;
    TOrvoDirectionType Direction;
    TOrvoShortTimeType Time;
    TOrvoErrorIDType ErrorID;
    TOrvoOrderStatusType Status;
    TOrvoIsFundReversalType IsFundReversal;
    TOrvoReversalCounterType ReversalCounter;
    TOrvoReversalResultType ReversalResult;
    TOrvoIsAutoTransFlag isAutoTrans;
    char Reserved[61];
};

struct COrvoReqQryClientAccountFundManagerField {
    TOrvoUserIDType AccountID;
    TOrvoMarketType Market;
    char Reserved[48];
};

struct COrvoRspQryClientAccountFundManagerField {
    TOrvoUserIDType AccountID;
    // The manager fund answer lists AvailableFund and AvailableCash as separate fields.
    TOrvoAvailableFundType AvailableFund;
    TOrvoAvailableCashType AvailableCash;
    TOrvoFrozeMarginType FrozeCapital;
    TOrvoFrozenFeeType FrozenFee;
    TOrvoUsedFeeType UsedFee;
    TOrvoTotalFundType InitTotalFund;
    TOrvoSellFund SellFund;
    TOrvoBuyFund BuyFund;
    TOrvoMarketType Market;
    char Reserved[48];
};

// Terminal information supplied by the application (ConfigParam::sysInfo) or by
// a local agent; every field is zero-padded text.

struct SysLocalInfoField {
    // Each field is fixed size. For example, a 17-character MAC text such as "AA:BB:CC:DD:EE:FF"
    // leaves two zero bytes in mac_addr[19], and a 15-character dotted address leaves one in
    // ip_addr[16].
    char mac_addr[19];
    char hard_disk_serial[33];
    char ip_addr[16];
    char cpu_serial[21];
    char hostname[21];
};

// Extended terminal information of a local agent (option markets only).

struct SysLocalInfoFieldALL {
    char terminal_type[2];
    char os_type;
    // At 40 bytes, these fields can hold the longest IPv6 text, eight groups of four hex digits
    // plus seven colons, which is 39 characters, with one byte to spare.
    char pri_ip_addr[40];
    char pub_ip_addr[40];
    // "65535" is 5 characters long, so it fills pub_port completely with no zero byte. Read the
    // field with a bounded length.
    char pub_port[5];
    char pc_serial[21];
    char pi[21];
    char vol[11];
    char idfv[37];
    char iccid[21];
    char imsi[16];
    char rmpn[12];
    char umpn[12];
    char osv[11];
    char phone_no[21];
    char bank_serial[21];
};

#pragma pack(pop)

// Configuration of one login, the record form of the configuration file
// (reqLoginEx). Every member has the meaning of the configuration key of the
// same name; the defaults are those of the file keys.
struct ConfigParam {
    // ConfigParam lies outside the pack(1) region and holds std::string members, so it is an
    // ordinary C++ object. It is not a wire record and must not be copied or zeroed byte by byte.
    bool IsJustConnectManager = false;  // log in the manager channel only
    int DependentCounterVersion = 2;    // 1 or 2
    std::string ManagerURL;             // ";"-separated list of "tcp://ip:port"
    std::string QueryURL;               // ";"-separated list
    std::string TradeURL;               // overrides the trade address of the login answer
    std::string UdpTradeURL;            // "udp://ip:port", overrides the answer's UDP address
    // Choosing 2 only takes effect when bit 0 of the login answer's SystemFeatures is set.
    int TradeProtocol = 1;              // 1 TCP, 2 UDP when the counter supports it
    int EnableUdpEfviTrade = 0;         // UDP over raw frames (1) or kernel UDP (0)
    // Setting 0 skips the trade channel entirely. That suits a login used only for queries.
    int EstablishTradeLink = 1;         // 0: no trade channel
    std::string AccountId;
    std::string Password;
    uint64_t HeartBeatInterval = 6;    // seconds
    // For example, an interval of 6 and a count of 3 give a time-out of 6 × 3 = 18 seconds.
    uint64_t HeartBeatTimeOutCnt = 3;  // time-out = interval x this count
    int OrderWarm = 0;
    int SoftRspRcv = 0;
    // FpgaRspRcv is a char with default '1', while SoftRspRcv is an int, even though their names
    // match fields of the login record.
    char FpgaRspRcv = '1';
    // Index 0 is the order-send thread and index 1 the order-receive thread. A value of -1 leaves
    // that thread unpinned.
    int CpuCore[2] = {-1, -1};  // cores of the order-send and order-receive threads; -1 none
    int SocketBlockFlag = 0;
    int ApiMode = 1;  // 0 small request ring, 1 large
    int SuperLog = 0;
    int CreateRtnOrderByRtnTrade = 0;
    // Market is a single character code, so write '3' and not the integer 3.
    char Market = '1';  // '1' SH stock, '2' SZ stock, '3' SH option, '4' SZ option
    char OperWay = '1';
    std::string PcPrefix;  // at most 32 characters used
    std::string AppID;
    int SubClientIndex = 0;
    unsigned char FlowRebuildFlag = 0;
    bool isObot = false;           // terminal information from a local agent
    // sysInfo is used only when isObot is false and isAutoGetSysInfo is false. With the defaults
    // (false, true), terminal information is collected automatically, and isObot true takes it
    // from a local agent instead.
    bool isAutoGetSysInfo = true;  // false (and isObot false): take sysInfo below
    // This is zero-initialised, so any field left unfilled stays zero-padded as SysLocalInfoField
    // requires.
    SysLocalInfoField sysInfo = {};
    // Only the first four characters are kept. The login records carry this value in BusinessCode,
    // of type TOrvoOrgIDType.
    std::string businessCode;  // at most 4 characters used
    int AutoReLogin = 0;
    int AutoReLoginRspSwitch = 0;
    int LoopRepeatConnect = 0;
    int RecvSendDetach = 0;
    std::string SolarfareTradeEthName;
    int openEncryption = 0;
    std::string SuperviseExtraInfo;
    std::string ApiIncludePath;
    std::string AllSuperviseInfo;
    int CaptureSignal = 1;
    int ThreadSafe = 0;
};

#endif

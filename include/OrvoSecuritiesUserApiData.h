// Placeholder until the field types land.
#ifndef ORVO_SECURITIES_USER_API_DATA_H
#define ORVO_SECURITIES_USER_API_DATA_H
#endif

/* SPDX-License-Identifier: MIT */
/* The sizes and offsets of the handle's structs, one table for every target:
 * it is compiled into the Linux build and into both Windows cross builds, so
 * a field that moves on one platform fails that build. */
#include "libacidcom.h"

#include <stddef.h>

#define AT(type, field, offset) _Static_assert(offsetof(type, field) == (offset), #type "." #field " moved")
#define SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " changed its size")

SIZE(acidcom_meter_reading, 56);
AT(acidcom_meter_reading, size, 0);
AT(acidcom_meter_reading, status, 4);
AT(acidcom_meter_reading, value, 8);
AT(acidcom_meter_reading, holder, 16);
AT(acidcom_meter_reading, elapsed_ms, 24);
AT(acidcom_meter_reading, late_dropped, 28);
AT(acidcom_meter_reading, channel, 32);
AT(acidcom_meter_reading, reply, 36);
AT(acidcom_meter_reading, decimals, 48);

SIZE(acidcom_meter_diagnosis, 1408);
AT(acidcom_meter_diagnosis, size, 0);
AT(acidcom_meter_diagnosis, cause, 4);
AT(acidcom_meter_diagnosis, channel, 8);
AT(acidcom_meter_diagnosis, late, 12);
AT(acidcom_meter_diagnosis, reply_bytes, 16);
AT(acidcom_meter_diagnosis, holder_count, 24);
AT(acidcom_meter_diagnosis, status, 28);
AT(acidcom_meter_diagnosis, holders, 32);
AT(acidcom_meter_diagnosis, device, 64);
AT(acidcom_meter_diagnosis, reply, 320);
AT(acidcom_meter_diagnosis, holder_names, 384);
AT(acidcom_meter_diagnosis, reason, 640);

SIZE(acidcom_meter_settled, 40);
AT(acidcom_meter_settled, status, 4);
AT(acidcom_meter_settled, settled, 8);
AT(acidcom_meter_settled, result, 12);
AT(acidcom_meter_settled, value, 16);
AT(acidcom_meter_settled, drift, 24);
AT(acidcom_meter_settled, elapsed_s, 32);

SIZE(acidcom_port, 1120);
AT(acidcom_port, cause, 4);
AT(acidcom_port, com_port, 8);
AT(acidcom_port, adapter, 12);
AT(acidcom_port, device, 16);
AT(acidcom_port, target, 272);
AT(acidcom_port, state, 528);
AT(acidcom_port, description, 784);
AT(acidcom_port, manufacturer, 912);
AT(acidcom_port, vendor_id, 976);
AT(acidcom_port, product_id, 984);
AT(acidcom_port, serial_number, 992);
AT(acidcom_port, system_device, 1056);

/* The statuses keep their numbers: a host's switch compiled against 1.0 and 1.1. */
_Static_assert(ACIDCOM_FAILED == 17 && ACIDCOM_CUT_OFF == 18 && ACIDCOM_TIMED_OUT == 19 &&
                   ACIDCOM_CANCELLED == 20 && ACIDCOM_BAD_ARGUMENT == 21,
               "a status changed its number");
_Static_assert(ACIDCOM_VERSION_NUMBER == 0x010300, "the header's version");
_Static_assert(ACIDCOM_CAUSE_BAD_NAME == 21 && ACIDCOM_CAUSE_NAME_LOOKUP_SLOW == 22 && ACIDCOM_CAUSE_FINE == 23 &&
                   ACIDCOM_CAUSE_SERVER_RAW == 26,
               "a cause changed its number");

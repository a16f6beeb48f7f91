/* SPDX-License-Identifier: MIT */
/* A host program of the companion library reduced to its link: the version,
 * then the status and cause of a reading of a port that has no device. */
#include <libacidcom.h>

#include <stdio.h>

int main(int argc, char** argv) {
    acidcom_reading reading;
    acidcom_diagnosis diagnosis;
    if (argc != 2 || acidcom_set_device(3, argv[1]) != 0)
        return 2;
    printf("%s\n", acidcom_version());
    printf("%s\n", acidcom_status_name(acidcom_read(3, 0, &reading)));
    if (acidcom_diagnose(3, 0, &reading, &diagnosis) != 0)
        return 1;
    printf("%s %s\n", acidcom_cause_name(diagnosis.cause), diagnosis.device);
    return 0;
}

/* What the simulated HID devices need to know of a report descriptor: the usage of its
 * top-level collection and the length of each of its input reports. Read as Wine's HID parser
 * reads it: every report starts with its report id byte (0 when the descriptor has none), and a
 * report's length is the bits of its input items rounded up to bytes.
 *
 * Plain C without a runtime, for the kernel-mode driver as for the user-mode tools. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The longest input or output report the devices take, report id byte included. */
#define KHS_MAX_REPORT_LENGTH 64
/* The most input reports (report ids) one collection may have. */
#define KHS_MAX_INPUT_REPORTS 16

enum khs_descriptor_result {
    KHS_DESCRIPTOR_OK = 0,
    KHS_DESCRIPTOR_CUT_ITEM,           /* an item's data runs past the end */
    KHS_DESCRIPTOR_LONG_ITEM,          /* long items are not supported */
    KHS_DESCRIPTOR_DELIMITER,          /* Wine's HID parser gives up on delimiters */
    KHS_DESCRIPTOR_OUTSIDE_COLLECTION, /* a main item outside the top-level collection */
    KHS_DESCRIPTOR_SECOND_COLLECTION,  /* a second top-level collection */
    KHS_DESCRIPTOR_UNBALANCED,         /* End Collection without Collection, or one left open */
    KHS_DESCRIPTOR_NO_COLLECTION,
    KHS_DESCRIPTOR_NO_INPUT,         /* no input report with any bits */
    KHS_DESCRIPTOR_REPORT_TOO_LONG,  /* an input report longer than KHS_MAX_REPORT_LENGTH */
    KHS_DESCRIPTOR_TOO_MANY_REPORTS, /* more than KHS_MAX_INPUT_REPORTS input reports */
    KHS_DESCRIPTOR_BAD_REPORT_ID,    /* report id 0, above 255, or inputs before the first id */
    KHS_DESCRIPTOR_BAD_STACK,        /* Pop without Push, or Pushes nested too deep */
};

struct khs_descriptor_facts {
    unsigned short usage_page; /* of the top-level collection */
    unsigned short usage;
    unsigned char uses_report_ids;
    unsigned char input_report_count;
    unsigned char longest_input_report; /* bytes, report id byte included */
    unsigned char reserved;
    unsigned char input_report_ids[KHS_MAX_INPUT_REPORTS];     /* in the order they first appear */
    unsigned char input_report_lengths[KHS_MAX_INPUT_REPORTS]; /* bytes, report id included */
    unsigned int error_offset; /* the item at fault, or the length for an error at the end */
};

/* Reads `length` bytes of descriptor into `facts`; returns an enum khs_descriptor_result. */
int khs_read_descriptor(const unsigned char* descriptor, unsigned int length,
                        struct khs_descriptor_facts* facts);

/* The length in bytes (report id byte included) of the input report with `report_id`; 0 when
 * the collection has no such input report. A descriptor without report ids has report 0. */
unsigned int khs_input_report_length(const struct khs_descriptor_facts* facts,
                                     unsigned int report_id);

/* A short English text for a result, for messages to people. */
const char* khs_descriptor_result_text(int result);

#ifdef __cplusplus
}
#endif

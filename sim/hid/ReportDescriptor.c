/* See ReportDescriptor.h. Item codes are those of the HID class definition (6.2.2). */
#include "ReportDescriptor.h"

/* Numbers as they sit in a short item's prefix byte: bits 0-1 give the data size, bits 2-3 the
   type and bits 4-7 the tag, as khs_read_descriptor splits it. */
enum {
    ITEM_TYPE_MAIN = 0,
    ITEM_TYPE_GLOBAL = 1,
    ITEM_TYPE_LOCAL = 2,
    LONG_ITEM_PREFIX = 0xFE,

    MAIN_INPUT = 0x8,
    MAIN_OUTPUT = 0x9,
    MAIN_COLLECTION = 0xA,
    MAIN_FEATURE = 0xB,
    MAIN_END_COLLECTION = 0xC,

    GLOBAL_USAGE_PAGE = 0x0,
    GLOBAL_REPORT_SIZE = 0x7,
    GLOBAL_REPORT_ID = 0x8,
    GLOBAL_REPORT_COUNT = 0x9,
    GLOBAL_PUSH = 0xA,
    GLOBAL_POP = 0xB,

    LOCAL_USAGE = 0x0,
    LOCAL_DELIMITER = 0xA,

    /* Depth of the Push stack: a ninth Push with no Pop between fails with
       KHS_DESCRIPTOR_BAD_STACK. */
    STACK_DEPTH = 8,
    /* More bits than any report the devices take, and small enough that size times count
     * cannot overflow. */
    LARGEST_FIELD = 8 * KHS_MAX_REPORT_LENGTH,
};

/* The global item state that Push saves and Pop restores as one whole. All of it starts at 0, so
   inputs before any Report ID belong to report 0. */
struct globals {
    unsigned int usage_page;
    unsigned int report_size;
    unsigned int report_count;
    unsigned int report_id;
};

/* Parse state for one khs_read_descriptor call, zeroed at its start. input_bits runs parallel to
   facts->input_report_ids: index i holds the running bit total of the report whose id sits at
   index i. */
struct reader {
    struct khs_descriptor_facts* facts;
    struct globals globals;
    struct globals stack[STACK_DEPTH];
    unsigned int stack_depth;
    unsigned int depth;             /* of nested collections */
    unsigned int collections_ended; /* top-level ones */
    int have_usage;                 /* a Usage since the last main item */
    unsigned int first_usage;
    unsigned int input_bits[KHS_MAX_INPUT_REPORTS];
    int unnumbered_input; /* an input before the first Report ID */
    /* Offset of the first unnumbered input, which is where the error points if a Report ID also
       appears. */
    unsigned int unnumbered_offset;
};

/* Zeroes byte by byte with no library call, so the code needs nothing from a C runtime. */
static void clear(void* memory, unsigned int size) {
    unsigned char* bytes = memory;
    while (size--) {
        *bytes++ = 0;
    }
}

/* Records the item's offset in facts and passes the result through, so each error path is a single
   return. */
static int fail(struct reader* reader, int result, unsigned int offset) {
    reader->facts->error_offset = offset;
    return result;
}

/* Adds Report Size times Report Count bits to the report named by the current Report ID. It
   creates that report's slot on its first input, then refreshes the report's byte length and the
   longest length. */
static int add_input(struct reader* reader, unsigned int offset) {
    struct khs_descriptor_facts* facts = reader->facts;
    const struct globals* globals = &reader->globals;
    unsigned int bits;
    unsigned int length;
    unsigned int i;

    /* Checking each factor against 512 before multiplying keeps the product at most 262144, far
       inside unsigned int. */
    if (globals->report_size > LARGEST_FIELD || globals->report_count > LARGEST_FIELD) {
        return fail(reader, KHS_DESCRIPTOR_REPORT_TOO_LONG, offset);
    }
    bits = globals->report_size * globals->report_count;
    /* An input of zero bits, such as Report Count 0, neither creates a report nor counts as an
       unnumbered input. */
    if (!bits) {
        return KHS_DESCRIPTOR_OK;
    }
    if (!globals->report_id && !reader->unnumbered_input) {
        reader->unnumbered_input = 1;
        reader->unnumbered_offset = offset;
    }
    /* Linear search for the report's slot. A new id takes the next free slot, so ids keep the
       order in which they first appear. */
    for (i = 0; i < facts->input_report_count; ++i) {
        if (facts->input_report_ids[i] == globals->report_id) {
            break;
        }
    }
    if (i == facts->input_report_count) {
        if (i == KHS_MAX_INPUT_REPORTS) {
            return fail(reader, KHS_DESCRIPTOR_TOO_MANY_REPORTS, offset);
        }
        facts->input_report_ids[i] = (unsigned char)globals->report_id;
        ++facts->input_report_count;
    }
    reader->input_bits[i] += bits;
    /* The report id byte comes first, also when the descriptor has none (it is 0 then). */
    length = (8 + reader->input_bits[i] + 7) / 8;
    /* Three 8-bit fields give (8 + 24 + 7) / 8 = 4 bytes, and a single 1-bit field already makes
       2. The 64-byte limit allows at most 504 input bits per report, since (8 + 505 + 7) / 8 = 65. */
    if (length > KHS_MAX_REPORT_LENGTH) {
        return fail(reader, KHS_DESCRIPTOR_REPORT_TOO_LONG, offset);
    }
    facts->input_report_lengths[i] = (unsigned char)length;
    if (length > facts->longest_input_report) {
        facts->longest_input_report = (unsigned char)length;
    }
    return KHS_DESCRIPTOR_OK;
}

/* Tracks collection nesting and where main items sit. Only Input items add to report lengths;
   Output and Feature items are only checked to lie inside the collection. */
static int main_item(struct reader* reader, unsigned int tag, unsigned int offset) {
    int result = KHS_DESCRIPTOR_OK;
    switch (tag) {
    case MAIN_COLLECTION:
        /* Depth 0 means this Collection opens the top-level one, so only it sets facts->usage_page
           and facts->usage; nested collections only go one level deeper. */
        if (!reader->depth) {
            if (reader->collections_ended) {
                return fail(reader, KHS_DESCRIPTOR_SECOND_COLLECTION, offset);
            }
            /* As Wine reads it: the global usage page and the first usage before it. */
            reader->facts->usage_page = (unsigned short)reader->globals.usage_page;
            /* With no Usage since the previous main item, the usage is 0. */
            reader->facts->usage = (unsigned short)(reader->have_usage ? reader->first_usage : 0);
        }
        ++reader->depth;
        break;
    case MAIN_END_COLLECTION:
        if (!reader->depth) {
            return fail(reader, KHS_DESCRIPTOR_UNBALANCED, offset);
        }
        /* Reaching depth 0 again closes the top-level collection. After that, a Collection fails
           as a second one and any other main item fails as outside. */
        if (!--reader->depth) {
            ++reader->collections_ended;
        }
        break;
    case MAIN_INPUT:
    case MAIN_OUTPUT:
    case MAIN_FEATURE:
        if (!reader->depth) {
            return fail(reader, KHS_DESCRIPTOR_OUTSIDE_COLLECTION, offset);
        }
        if (tag == MAIN_INPUT) {
            result = add_input(reader, offset);
        }
        break;
    default:
        break;
    }
    reader->have_usage = 0; /* local items last until the next main item */
    return result;
}

/* Updates the current globals; global tags not listed here are read and ignored. */
static int global_item(struct reader* reader, unsigned int tag, unsigned int value,
                       unsigned int offset) {
    struct globals* globals = &reader->globals;
    switch (tag) {
    case GLOBAL_USAGE_PAGE:
        /* Only the low 16 bits of a Usage Page are kept. */
        globals->usage_page = value & 0xFFFF;
        break;
    case GLOBAL_REPORT_SIZE:
        globals->report_size = value;
        break;
    case GLOBAL_REPORT_COUNT:
        globals->report_count = value;
        break;
    case GLOBAL_REPORT_ID:
        /* An id must fit the one id byte at the start of each report. 0 fails because here 0
           stands for a descriptor without ids. */
        if (!value || value > 0xFF) {
            return fail(reader, KHS_DESCRIPTOR_BAD_REPORT_ID, offset);
        }
        globals->report_id = value;
        /* uses_report_ids stays set even if a Pop later restores report_id 0. An input made under
           id 0 then fails at the end as unnumbered. */
        reader->facts->uses_report_ids = 1;
        break;
    case GLOBAL_PUSH:
        if (reader->stack_depth == STACK_DEPTH) {
            return fail(reader, KHS_DESCRIPTOR_BAD_STACK, offset);
        }
        /* Push copies all four globals, Report ID included, and Pop brings all of them back. */
        reader->stack[reader->stack_depth++] = *globals;
        break;
    case GLOBAL_POP:
        if (!reader->stack_depth) {
            return fail(reader, KHS_DESCRIPTOR_BAD_STACK, offset);
        }
        *globals = reader->stack[--reader->stack_depth];
        break;
    default:
        break;
    }
    return KHS_DESCRIPTOR_OK;
}

/* Keeps only the first Usage before the next main item, which is the one a top-level Collection
   takes. Other local tags are ignored. */
static int local_item(struct reader* reader, unsigned int tag, unsigned int value,
                      unsigned int offset) {
    if (tag == LOCAL_DELIMITER) {
        return fail(reader, KHS_DESCRIPTOR_DELIMITER, offset);
    }
    if (tag == LOCAL_USAGE && !reader->have_usage) {
        reader->have_usage = 1;
        reader->first_usage = value & 0xFFFF;
    }
    return KHS_DESCRIPTOR_OK;
}

/* Reads the items in order and stops at the first error, then checks the descriptor as a whole.
   facts is zeroed first, so after a failure it holds what was read up to the fault, plus
   error_offset. */
int khs_read_descriptor(const unsigned char* descriptor, unsigned int length,
                        struct khs_descriptor_facts* facts) {
    struct reader reader;
    unsigned int offset = 0;
    int result;

    clear(facts, sizeof *facts);
    clear(&reader, sizeof reader);
    reader.facts = facts;

    while (offset < length) {
        const unsigned char prefix = descriptor[offset];
        /* Size code 3 means 4 data bytes, not 3. */
        unsigned int size = prefix & 0x3;
        unsigned int value = 0;
        unsigned int i;

        if (prefix == LONG_ITEM_PREFIX) {
            return fail(&reader, KHS_DESCRIPTOR_LONG_ITEM, offset);
        }
        if (size == 3) {
            size = 4;
        }
        /* offset < length here, so the subtraction cannot wrap. For example, length 3, offset 1
           and size 2 leave only 1 byte after the prefix, and the item fails. */
        if (size > length - offset - 1) {
            return fail(&reader, KHS_DESCRIPTOR_CUT_ITEM, offset);
        }
        for (i = 0; i < size; ++i) {
            /* Data bytes are little-endian. Prefix 0x75 followed by 0x08 gives size 1, type 1
               (global), tag 7 (Report Size) and value 8. */
            value |= (unsigned int)descriptor[offset + 1 + i] << (8 * i);
        }
        switch ((prefix >> 2) & 0x3) {
        case ITEM_TYPE_MAIN:
            result = main_item(&reader, prefix >> 4, offset);
            break;
        case ITEM_TYPE_GLOBAL:
            result = global_item(&reader, prefix >> 4, value, offset);
            break;
        case ITEM_TYPE_LOCAL:
            result = local_item(&reader, prefix >> 4, value, offset);
            break;
        default:
            result = KHS_DESCRIPTOR_OK; /* reserved items carry nothing we need */
            break;
        }
        if (result != KHS_DESCRIPTOR_OK) {
            return result;
        }
        offset += 1 + size;
    }

    /* Errors found at the end point at length, one past the last byte. */
    if (reader.depth) {
        return fail(&reader, KHS_DESCRIPTOR_UNBALANCED, length);
    }
    if (!reader.collections_ended) {
        return fail(&reader, KHS_DESCRIPTOR_NO_COLLECTION, length);
    }
    if (!facts->input_report_count) {
        return fail(&reader, KHS_DESCRIPTOR_NO_INPUT, length);
    }
    /* This is checked only at the end, because a Report ID may first appear after some inputs have
       already been read. */
    if (facts->uses_report_ids && reader.unnumbered_input) {
        return fail(&reader, KHS_DESCRIPTOR_BAD_REPORT_ID, reader.unnumbered_offset);
    }
    return KHS_DESCRIPTOR_OK;
}

/* Linear search of the report ids in facts; ids above 255 never match. After a successful read, id
   0 is present only when the descriptor has no report ids. */
unsigned int khs_input_report_length(const struct khs_descriptor_facts* facts,
                                     unsigned int report_id) {
    unsigned int i;
    for (i = 0; i < facts->input_report_count; ++i) {
        if (facts->input_report_ids[i] == report_id) {
            return facts->input_report_lengths[i];
        }
    }
    return 0;
}

/* Returns string literals, which the caller must not free; any other number gives "unreadable". */
const char* khs_descriptor_result_text(int result) {
    switch (result) {
    case KHS_DESCRIPTOR_OK:
        return "well formed";
    case KHS_DESCRIPTOR_CUT_ITEM:
        return "the item's data runs past the end of the descriptor";
    case KHS_DESCRIPTOR_LONG_ITEM:
        return "long items are not supported";
    case KHS_DESCRIPTOR_DELIMITER:
        return "delimiters are not supported (Wine's HID parser refuses them)";
    case KHS_DESCRIPTOR_OUTSIDE_COLLECTION:
        return "a main item outside the top-level collection";
    case KHS_DESCRIPTOR_SECOND_COLLECTION:
        return "a second top-level collection (a device file holds one)";
    case KHS_DESCRIPTOR_UNBALANCED:
        return "Collection and End Collection do not pair";
    case KHS_DESCRIPTOR_NO_COLLECTION:
        return "no top-level collection";
    case KHS_DESCRIPTOR_NO_INPUT:
        return "no input report";
    case KHS_DESCRIPTOR_REPORT_TOO_LONG:
        return "an input report longer than 64 bytes";
    case KHS_DESCRIPTOR_TOO_MANY_REPORTS:
        return "more than 16 input reports";
    case KHS_DESCRIPTOR_BAD_REPORT_ID:
        return "a report id of 0 or above 255, or an input before the first report id";
    case KHS_DESCRIPTOR_BAD_STACK:
        return "Push and Pop do not pair";
    default:
        return "unreadable";
    }
}

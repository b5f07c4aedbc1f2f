package quillhaven.resident;

import java.io.ByteArrayOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * The frames Quillhaven and this JVM exchange over standard input and output.
 *
 * <p>A frame is one header line in ASCII, {@code QHRM1 KIND ID LENGTH} and a line feed, followed
 * by exactly LENGTH bytes of payload. KIND is a word in capitals, ID the decimal number of the
 * request the frame belongs to (0 for none) and LENGTH the payload's size in decimal. Anything
 * else where a header is due is garbage: the side that reads it gives up on the other.
 *
 * <p>The payload of a request is a list of items, each {@code TAG LENGTH}, a line feed and the
 * item's bytes; texts are UTF-8.
 */
final class Frames {
    static final String MAGIC = "QHRM1";
    static final int MAX_HEADER = 128;
    static final long MAX_REQUEST = 64L * 1024 * 1024;

    private Frames() {}

    /** A frame as read. */
    static final class Frame {
        final String kind;
        final long id;
        final byte[] payload;

        Frame(String kind, long id, byte[] payload) {
            this.kind = kind;
            this.id = id;
            this.payload = payload;
        }
    }

    /** A malformed frame: the peer is not speaking this protocol (or not this version of it). */
    static final class Garbage extends IOException {
        private static final long serialVersionUID = 1L;

        Garbage(String message) {
            super(message);
        }
    }

    /** Reads one frame; null at the end of the input before its first byte. */
    static Frame read(InputStream in) throws IOException {
        ByteArrayOutputStream header = new ByteArrayOutputStream();
        for (;;) {
            int b = in.read();
            if (b < 0) {
                if (header.size() == 0) return null;
                throw new EOFException("input ended inside a frame header");
            }
            if (b == '\n') break;
            if (header.size() >= MAX_HEADER) throw new Garbage("frame header too long");
            header.write(b);
        }
        String[] parts = new String(header.toByteArray(), StandardCharsets.US_ASCII).split(" ", -1);
        if (parts.length != 4 || !parts[0].equals(MAGIC) || !parts[1].matches("[A-Z]{1,16}")
                || !parts[2].matches("[0-9]{1,18}") || !parts[3].matches("[0-9]{1,18}")) {
            throw new Garbage("not a frame header");
        }
        long length = Long.parseLong(parts[3]);
        if (length > MAX_REQUEST) throw new Garbage("frame too long");
        byte[] payload = new byte[(int) length];
        readFully(in, payload);
        return new Frame(parts[1], Long.parseLong(parts[2]), payload);
    }

    static void readFully(InputStream in, byte[] into) throws IOException {
        int got = 0;
        while (got < into.length) {
            int n = in.read(into, got, into.length - got);
            if (n < 0) throw new EOFException("input ended inside a frame");
            got += n;
        }
    }

    /** Writes one frame and flushes it. */
    static void write(OutputStream out, String kind, long id, byte[] payload) throws IOException {
        String header = MAGIC + " " + kind + " " + id + " " + payload.length + "\n";
        out.write(header.getBytes(StandardCharsets.US_ASCII));
        out.write(payload);
        out.flush();
    }

    /** One item of a request's payload. */
    static final class Item {
        final String tag;
        final byte[] value;

        Item(String tag, byte[] value) {
            this.tag = tag;
            this.value = value;
        }

        String text() {
            return new String(value, StandardCharsets.UTF_8);
        }
    }

    /** The items of a request's payload, in order. */
    static List<Item> items(byte[] payload) throws Garbage {
        List<Item> items = new ArrayList<>();
        int at = 0;
        while (at < payload.length) {
            int eol = at;
            while (eol < payload.length && payload[eol] != '\n' && eol - at < MAX_HEADER) eol++;
            if (eol >= payload.length || payload[eol] != '\n') throw new Garbage("bad item header");
            String[] parts =
                    new String(payload, at, eol - at, StandardCharsets.US_ASCII).split(" ", -1);
            if (parts.length != 2 || !parts[0].matches("[A-Z]{1,16}")
                    || !parts[1].matches("[0-9]{1,10}")) {
                throw new Garbage("bad item header");
            }
            long length = Long.parseLong(parts[1]);
            int start = eol + 1;
            if (length > payload.length - start) throw new Garbage("item runs past its frame");
            byte[] value = new byte[(int) length];
            System.arraycopy(payload, start, value, 0, value.length);
            items.add(new Item(parts[0], value));
            at = start + value.length;
        }
        return items;
    }
}

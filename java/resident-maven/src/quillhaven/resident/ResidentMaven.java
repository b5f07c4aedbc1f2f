package quillhaven.resident;

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.ByteArrayInputStream;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * A Maven that stays in memory between builds: Quillhaven starts it once per JDK through
 * plexus-classworlds with the bundled Maven's class path (this class in the same realm as Maven's
 * core) and sends it builds over standard input; each is run by a fresh {@code MavenCli} in this
 * warm JVM, and its exit status and output go back over standard output (see {@link Frames}).
 *
 * <p>Requests:
 *
 * <ul>
 *   <li>{@code BUILD}: items {@code DIR} (the working folder), {@code ARG} (Maven's arguments, in
 *       order), {@code ENV} (the environment a Maven process would be given, NAME=value).
 *   <li>{@code WARMUP}: items {@code ARG}, then {@code FILE} (a path relative to a scratch
 *       folder) each followed by {@code DATA} (its content): the project is written into a
 *       temporary folder, built and removed.
 * </ul>
 *
 * <p>Answers: {@code READY} once at start (payload "java=VERSION"); {@code ALIVE} every
 * second while a request runs; {@code DONE} with the exit status, a line feed and Maven's output
 * as a Maven process would have written it; {@code REFUSED} with a reason when the build cannot
 * be run here as a process would run it (this JVM stays usable); {@code STALE} with a reason when
 * this JVM can no longer be trusted (it exits after it); {@code BYE} with a reason just before it
 * exits by itself (after the idle period given as the first argument, in seconds).
 */
public final class ResidentMaven {
    private static final long HEARTBEAT_MILLIS = 1000;

    private final OutputStream protocol;
    private final long idleMillis;
    private final MavenRun maven;
    private final Object lock = new Object();
    private long current; // the request being run, 0 when none
    private long lastActivity = System.currentTimeMillis();

    private ResidentMaven(OutputStream protocol, long idleMillis, MavenRun maven) {
        this.protocol = protocol;
        this.idleMillis = idleMillis;
        this.maven = maven;
    }

    public static void main(String[] args) {
        long idleSeconds = 600;
        if (args.length > 0) idleSeconds = Long.parseLong(args[0]);

        // The protocol owns the process's real standard streams. Whatever else writes to
        // System.out outside a build lands on standard error; Maven reads an empty input, as a
        // Maven process started with its input from the null device does.
        InputStream requests = new BufferedInputStream(new FileInputStream(FileDescriptor.in));
        OutputStream protocol = new BufferedOutputStream(new FileOutputStream(FileDescriptor.out));
        System.setOut(System.err);
        System.setIn(new ByteArrayInputStream(new byte[0]));

        int status;
        try {
            MavenRun maven = new MavenRun(ResidentMaven.class.getClassLoader());
            ResidentMaven resident = new ResidentMaven(protocol, idleSeconds * 1000, maven);
            status = resident.serve(requests);
        } catch (Throwable t) {
            System.err.println("resident Maven: " + t);
            status = 1;
        }
        System.exit(status);
    }

    private int serve(InputStream requests) throws IOException {
        send("READY", 0, "java=" + System.getProperty("java.version"));
        Thread beat = new Thread(this::heartbeat, "resident-maven-heartbeat");
        beat.setDaemon(true);
        beat.start();

        for (;;) {
            Frames.Frame frame;
            try {
                frame = Frames.read(requests);
            } catch (Frames.Garbage g) {
                System.err.println("resident Maven: " + g.getMessage());
                return 2;
            }
            if (frame == null) return 0; // Quillhaven closed our input: it is done with us
            synchronized (lock) {
                current = frame.id;
            }
            Answer answer = handle(frame);
            // The answer goes out and the request ends in one step, so that no ALIVE of this
            // request can follow its answer.
            synchronized (lock) {
                Frames.write(protocol, answer.kind, frame.id, answer.payload);
                current = 0;
                lastActivity = System.currentTimeMillis();
            }
            if (answer.kind.equals("STALE")) return 3;
            // The build's garbage goes now, while nobody waits, so that the heap shrinks
            // back between builds.
            System.gc();
        }
    }

    /** An answer frame's kind and payload. */
    private static final class Answer {
        final String kind;
        final byte[] payload;

        Answer(String kind, byte[] payload) {
            this.kind = kind;
            this.payload = payload;
        }

        Answer(String kind, String text) {
            this(kind, text.getBytes(StandardCharsets.UTF_8));
        }
    }

    /** Runs one request; its answer. */
    private Answer handle(Frames.Frame frame) {
        MavenRun.Outcome outcome;
        try {
            List<Frames.Item> items = Frames.items(frame.payload);
            if (frame.kind.equals("BUILD")) {
                outcome = build(items);
            } else if (frame.kind.equals("WARMUP")) {
                outcome = warmUp(items);
            } else {
                return new Answer("STALE", "unknown request " + frame.kind);
            }
        } catch (Frames.Garbage g) {
            return new Answer("STALE", "malformed request: " + g.getMessage());
        } catch (Throwable t) {
            // An error out of Maven itself (out of memory, a class that no longer links):
            // nothing this JVM holds can be trusted for another build.
            return new Answer("STALE", t.toString());
        }
        if (outcome.refusal != null) return new Answer("REFUSED", outcome.refusal);
        byte[] head = (outcome.status + "\n").getBytes(StandardCharsets.US_ASCII);
        byte[] payload = new byte[head.length + outcome.output.length];
        System.arraycopy(head, 0, payload, 0, head.length);
        System.arraycopy(outcome.output, 0, payload, head.length, outcome.output.length);
        return new Answer("DONE", payload);
    }

    private MavenRun.Outcome build(List<Frames.Item> items) throws Throwable {
        String dir = null;
        List<String> args = new ArrayList<>();
        Map<String, String> env = new HashMap<>();
        for (Frames.Item item : items) {
            if (item.tag.equals("DIR")) {
                dir = item.text();
            } else if (item.tag.equals("ARG")) {
                args.add(item.text());
            } else if (item.tag.equals("ENV")) {
                String entry = item.text();
                int eq = entry.indexOf('=', 1);
                if (eq > 0) env.put(entry.substring(0, eq), entry.substring(eq + 1));
            }
        }
        if (dir == null) return MavenRun.Outcome.refused("no working folder");
        String differs = MavenRun.environmentDifference(env);
        if (differs != null) return MavenRun.Outcome.refused("environment differs: " + differs);
        return maven.run(dir, args);
    }

    private MavenRun.Outcome warmUp(List<Frames.Item> items) throws Throwable {
        List<String> args = new ArrayList<>();
        Map<String, byte[]> files = new HashMap<>();
        String file = null;
        for (Frames.Item item : items) {
            if (item.tag.equals("ARG")) {
                args.add(item.text());
            } else if (item.tag.equals("FILE")) {
                file = item.text();
            } else if (item.tag.equals("DATA") && file != null) {
                files.put(file, item.value);
                file = null;
            }
        }
        return maven.warmUp(files, args);
    }

    private void send(String kind, long id, String text) throws IOException {
        send(kind, id, text.getBytes(StandardCharsets.UTF_8));
    }

    private void send(String kind, long id, byte[] payload) throws IOException {
        synchronized (lock) {
            Frames.write(protocol, kind, id, payload);
        }
    }

    /** Says every second that a request is still running; ends this JVM once it has idled. */
    private void heartbeat() {
        for (;;) {
            try {
                Thread.sleep(HEARTBEAT_MILLIS);
                synchronized (lock) {
                    if (current != 0) {
                        Frames.write(protocol, "ALIVE", current, new byte[0]);
                    } else if (System.currentTimeMillis() - lastActivity >= idleMillis) {
                        Frames.write(protocol, "BYE", 0, "idle".getBytes(StandardCharsets.UTF_8));
                        Runtime.getRuntime().halt(0);
                    }
                }
            } catch (InterruptedException | IOException e) {
                // Quillhaven is gone (its end of the pipe closed): so are we.
                Runtime.getRuntime().halt(0);
            }
        }
    }
}

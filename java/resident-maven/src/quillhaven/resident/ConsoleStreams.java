package quillhaven.resident;

import java.io.OutputStream;
import java.io.PrintStream;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.nio.charset.Charset;

/**
 * The standard output and standard error a Maven process would write its output through, made to
 * write into a buffer instead.
 *
 * <p>Maven's launcher installs Jansi's console streams over the process's standard output and
 * standard error before a build and uninstalls them after it. Whether they pass colour codes
 * through, strip them, or write a reset code at the end depends on what Jansi detects for the
 * process's standard streams and on the JVM's properties. This JVM's own standard streams are
 * pipes, as a Maven process's are when Quillhaven runs it, so Jansi decides the same here: the
 * streams made for each build copy that decision and write into the build's buffer. Jansi's
 * classes are reached by reflection, from Maven's own realm.
 */
final class ConsoleStreams {
    private final Charset charset;
    private final Jansi jansi; // null when Maven brings no Jansi 2

    /** The streams of one build, and how to end them as the launcher does. */
    static final class Pair {
        final PrintStream out;
        final PrintStream err;
        private final Jansi jansi;

        Pair(PrintStream out, PrintStream err, Jansi jansi) {
            this.out = out;
            this.err = err;
            this.jansi = jansi;
        }

        /** What the launcher does after the build: uninstalls standard output, then error. */
        void finish() throws Exception {
            if (jansi != null) {
                jansi.uninstall.invoke(out);
                jansi.uninstall.invoke(err);
            }
            out.flush();
            err.flush();
        }
    }

    /** The console streams' settings as Jansi chose them for this JVM, and the calls to copy them. */
    private static final class Jansi {
        final Constructor<?> newOutput; // AnsiOutputStream
        final Constructor<?> newPrint; // AnsiPrintStream
        final Constructor<?> newStripper; // AnsiProcessor
        final Method uninstall;
        final Method ansiEnabled;
        final Method setAnsiEnabled;
        final Object zeroWidth;
        final Object[] out; // mode, type, colors, resetAtUninstall
        final Object[] err;
        final boolean enabled;

        Jansi(ClassLoader realm) throws ReflectiveOperationException {
            Class<?> console = Class.forName("org.fusesource.jansi.AnsiConsole", true, realm);
            Class<?> print = Class.forName("org.fusesource.jansi.AnsiPrintStream", true, realm);
            Class<?> output = Class.forName("org.fusesource.jansi.io.AnsiOutputStream", true, realm);
            Class<?> width = Class.forName("org.fusesource.jansi.io.AnsiOutputStream$WidthSupplier", true, realm);
            Class<?> zero = Class.forName("org.fusesource.jansi.io.AnsiOutputStream$ZeroWidthSupplier", true, realm);
            Class<?> runnable = Class.forName("org.fusesource.jansi.io.AnsiOutputStream$IoRunnable", true, realm);
            Class<?> processor = Class.forName("org.fusesource.jansi.io.AnsiProcessor", true, realm);
            Class<?> mode = Class.forName("org.fusesource.jansi.AnsiMode", true, realm);
            Class<?> type = Class.forName("org.fusesource.jansi.AnsiType", true, realm);
            Class<?> colors = Class.forName("org.fusesource.jansi.AnsiColors", true, realm);
            Class<?> ansi = Class.forName("org.fusesource.jansi.Ansi", true, realm);
            newOutput = output.getConstructor(OutputStream.class, width, mode, processor, type, colors,
                    Charset.class, runnable, runnable, boolean.class);
            newPrint = print.getConstructor(output, boolean.class, String.class);
            newStripper = processor.getConstructor(OutputStream.class);
            uninstall = print.getMethod("uninstall");
            ansiEnabled = ansi.getMethod("isEnabled");
            setAnsiEnabled = ansi.getMethod("setEnabled", boolean.class);
            zeroWidth = zero.getConstructor().newInstance();
            out = settings(print, console.getMethod("out").invoke(null));
            err = settings(print, console.getMethod("err").invoke(null));
            enabled = (Boolean) ansiEnabled.invoke(null);
        }

        private static Object[] settings(Class<?> print, Object stream) throws ReflectiveOperationException {
            return new Object[] {print.getMethod("getMode").invoke(stream),
                print.getMethod("getType").invoke(stream), print.getMethod("getColors").invoke(stream),
                print.getMethod("isResetAtUninstall").invoke(stream)};
        }

        /** A stream like the console's with these settings, writing into sink. */
        PrintStream copy(Object[] s, OutputStream sink, Charset charset) throws ReflectiveOperationException {
            String type = s[1].toString();
            // The console stream's processor: none, or (where Jansi could not tell what the
            // stream is) one that strips every escape sequence. A Windows console's own
            // emulation writes to the console itself and has no copy.
            Object processor = null;
            if (type.equals("Unsupported")) processor = newStripper.newInstance(sink);
            if (type.equals("Emulation")) return null;
            Object stream = newOutput.newInstance(sink, zeroWidth, s[0], processor, s[1], s[2], charset,
                    null, null, s[3]);
            return (PrintStream) newPrint.newInstance(stream, true, charset.name());
        }
    }

    private ConsoleStreams(Charset charset, Jansi jansi) {
        this.charset = charset;
        this.jansi = jansi;
    }

    /** The streams of a Maven process in this JVM, with Jansi's choices made once, at start. */
    static ConsoleStreams detect(ClassLoader realm) {
        Jansi jansi;
        try {
            jansi = new Jansi(realm);
        } catch (ReflectiveOperationException | LinkageError e) {
            jansi = null;
        }
        return new ConsoleStreams(charset(jansi != null), jansi);
    }

    /**
     * The encoding of the output: Jansi's streams take the console's encoding when the JVM knows
     * it and the default encoding otherwise; the JVM's own standard output prefers
     * stdout.encoding (Java 19 and later).
     */
    private static Charset charset(boolean jansi) {
        String[] names = jansi ? new String[] {"sun.stdout.encoding"}
                               : new String[] {"stdout.encoding", "sun.stdout.encoding"};
        for (String name : names) {
            String value = System.getProperty(name);
            if (value != null && Charset.isSupported(value)) return Charset.forName(value);
        }
        return Charset.defaultCharset();
    }

    /**
     * Streams for one build, both writing into sink in the order they are written; null when a
     * Maven process would write to a Windows console, which has no copy.
     */
    Pair open(OutputStream sink) throws Exception {
        if (jansi == null) {
            PrintStream both = new PrintStream(sink, true, charset.name());
            return new Pair(both, both, null);
        }
        // What an earlier build may have switched off (a -B run does) is on again.
        jansi.setAnsiEnabled.invoke(null, jansi.enabled);
        PrintStream out = jansi.copy(jansi.out, sink, charset);
        PrintStream err = jansi.copy(jansi.err, sink, charset);
        if (out == null || err == null) return null;
        return new Pair(out, err, jansi);
    }
}

package quillhaven.resident;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;

/**
 * One Maven build in this JVM, as close to a Maven process as a shared JVM allows: a fresh
 * {@code MavenCli} in the class world the launcher made (so Maven disposes of the build's plugin
 * realms afterwards), the project base folder found the way Maven's launcher finds it, standard
 * output and standard error captured together in the console's encoding, and the system
 * properties, standard streams and the thread's class loader put back afterwards.
 *
 * <p>Maven's classes are reached by reflection: this code compiles without them, and runs with
 * whichever Maven 3 the launcher loaded.
 */
final class MavenRun {
    /** How a request ended: an exit status and output, or a reason for not running it. */
    static final class Outcome {
        final int status;
        final byte[] output;
        final String refusal;

        Outcome(int status, byte[] output, String refusal) {
            this.status = status;
            this.output = output;
            this.refusal = refusal;
        }

        static Outcome refused(String why) {
            return new Outcome(0, new byte[0], why);
        }
    }

    private final ClassLoader realm;
    private final Object classWorld;
    private final Constructor<?> newCli;
    private final Method doMain;
    private final ConsoleStreams console;

    MavenRun(ClassLoader realm) throws ReflectiveOperationException {
        this.realm = realm;
        // The launcher loaded this class into Maven's core realm; the realm knows its world.
        classWorld = realm.getClass().getMethod("getWorld").invoke(realm);
        Class<?> worldClass = Class.forName("org.codehaus.plexus.classworlds.ClassWorld", false, realm);
        Class<?> cli = Class.forName("org.apache.maven.cli.MavenCli", true, realm);
        newCli = cli.getConstructor(worldClass);
        doMain = cli.getMethod(
                "doMain", String[].class, String.class, PrintStream.class, PrintStream.class);
        console = ConsoleStreams.detect(realm);
    }

    /**
     * The first variable whose value differs between the given environment and this JVM's own,
     * or null when they are the same. Entries whose name starts with "=" (Windows' per-drive
     * folders) are not part of the comparison, as Java does not show them.
     */
    static String environmentDifference(Map<String, String> wanted) {
        Map<String, String> own = System.getenv();
        int compared = 0;
        for (Map.Entry<String, String> e : wanted.entrySet()) {
            if (e.getKey().startsWith("=")) continue;
            compared++;
            if (!e.getValue().equals(own.get(e.getKey()))) return e.getKey();
        }
        if (own.size() != compared) {
            for (String name : own.keySet()) {
                if (!wanted.containsKey(name)) return name;
            }
        }
        return null;
    }

    /**
     * The folder Maven's launcher passes as maven.multiModuleProjectDirectory: the nearest
     * folder at or above the working folder (the root aside) that holds ".mvn", else the
     * working folder.
     */
    static File projectBaseDir(File workDir) {
        for (File dir = workDir; dir != null && dir.getParentFile() != null; dir = dir.getParentFile()) {
            if (new File(dir, ".mvn").isDirectory()) return dir;
        }
        return workDir;
    }

    /** Runs Maven with args in dir. */
    Outcome run(String dir, List<String> args) throws Throwable {
        File workDir = new File(dir).getAbsoluteFile();
        if (!workDir.isDirectory()) return Outcome.refused("no such folder");
        File baseDir = projectBaseDir(workDir);
        // Options for the JVM itself cannot be given to a JVM that is already running.
        File jvmConfig = new File(baseDir, ".mvn/jvm.config");
        if (jvmConfig.isFile() && !new String(Files.readAllBytes(jvmConfig.toPath()), "UTF-8").trim().isEmpty()) {
            return Outcome.refused(".mvn/jvm.config");
        }

        Properties properties = System.getProperties();
        Map<Object, Object> savedProperties = new HashMap<>(properties);
        PrintStream out = System.out;
        PrintStream err = System.err;
        InputStream in = System.in;
        Thread thread = Thread.currentThread();
        ClassLoader contextLoader = thread.getContextClassLoader();

        // Standard output and standard error end in one buffer, in the order written.
        ByteArrayOutputStream capture = new ByteArrayOutputStream();
        ConsoleStreams.Pair streams = console.open(capture);
        if (streams == null) return Outcome.refused("the console has no copy");
        try {
            System.setProperty("maven.multiModuleProjectDirectory", baseDir.getPath());
            thread.setContextClassLoader(realm);
            Object cli = newCli.newInstance(classWorld);
            int status = (Integer) doMain.invoke(cli, args.toArray(new String[0]), workDir.getPath(),
                    streams.out, streams.err);
            streams.finish();
            return new Outcome(status, capture.toByteArray(), null);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        } finally {
            // Whatever the build set (its -D options, what plugins set) goes; what it changed
            // comes back, in the same Properties object that everyone holds.
            if (System.getProperties() != properties) System.setProperties(properties);
            properties.keySet().retainAll(savedProperties.keySet());
            properties.putAll(savedProperties);
            System.setOut(out);
            System.setErr(err);
            System.setIn(in);
            thread.setContextClassLoader(contextLoader);
        }
    }

    /** Writes files into a scratch folder, builds it with args and removes it. */
    Outcome warmUp(Map<String, byte[]> files, List<String> args) throws Throwable {
        Path scratch = Files.createTempDirectory("quillhaven-warm-up");
        try {
            for (Map.Entry<String, byte[]> f : files.entrySet()) {
                Path target = scratch.resolve(f.getKey()).normalize();
                if (!target.startsWith(scratch)) return Outcome.refused("file outside the project");
                Files.createDirectories(target.getParent());
                Files.write(target, f.getValue());
            }
            return run(scratch.toString(), args);
        } finally {
            removeTree(scratch);
        }
    }

    private static void removeTree(Path root) {
        try {
            Files.walkFileTree(root, new SimpleFileVisitor<Path>() {
                @Override
                public FileVisitResult visitFile(Path file, BasicFileAttributes attrs) throws IOException {
                    Files.deleteIfExists(file);
                    return FileVisitResult.CONTINUE;
                }

                @Override
                public FileVisitResult postVisitDirectory(Path dir, IOException e) throws IOException {
                    Files.deleteIfExists(dir);
                    return FileVisitResult.CONTINUE;
                }
            });
        } catch (IOException ignored) {
            // a scratch folder left in the temporary folder harms nobody
        }
    }
}

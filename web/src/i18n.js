// The studio's texts, Chinese first, with an English switch. Texts are looked
// up by key; {name} in a text is replaced by the parameter of that name.

export const LANGS = ['zh', 'en'];
const LANG_KEY = 'quillhaven.lang';

export const MESSAGES = {
  zh: {
    'app.subtitle': '插件工作室',

    'action.new': '新建项目',
    'action.import': '导入…',
    'action.export': '导出',
    'action.build': '构建插件',
    'action.building': '正在构建…',
    'action.cancel': '取消',
    'action.create': '创建项目',
    'action.discardAndCreate': '丢弃修改并新建',
    'action.discardAndImport': '丢弃修改并导入',
    'action.takeOver': '接管编辑',
    'action.resetGenerated': '恢复自动生成',
    'action.copy': '复制输出',
    'action.copied': '已复制',
    'title.newProject': '新建一个插件项目',
    'title.import': '从 .json 文件导入项目',
    'title.export': '把项目导出为 .json 文件，便于备份或分享',
    'title.build': '把项目编译成插件 jar（Ctrl+B / ⌘B）',
    'title.lang': '切换语言',

    'save.saved': '已自动保存 {time}',
    'save.failed': '无法自动保存：浏览器存储不可用，请记得导出项目',
    'save.restored': '已恢复上次的项目（{time} 保存）',

    'form.heading': '插件信息',
    'form.pluginName': '插件名称',
    'form.pluginName.hint': '也是下载的 jar 文件名',
    'form.packageName': '包名',
    'form.packageName.hint': '例如 com.example.myplugin',
    'form.mainClass': '主类',
    'form.mainClass.hint': '继承 JavaPlugin 的类名',
    'form.version': '版本',
    'form.author': '作者',
    'form.website': '网站',
    'form.optional': '可选',
    'form.advanced': '高级选项',
    'form.groupId': 'Group ID',
    'form.groupId.hint': '留空则使用包名',
    'form.artifactId': 'Artifact ID',
    'form.artifactId.hint': '留空则使用小写的插件名称',
    'form.files': '项目文件',
    'form.file.generated': '自动生成',
    'form.file.custom': '自定义',
    'form.file.none': '不包含',
    'form.file.present': '已填写',

    'tab.advanced': '高级',
    'banner.javaFollows': '模板代码会随包名和主类名自动更新，直到你修改代码。',
    'banner.ymlGenerated': '未填写 plugin.yml 时，服务器会生成下面这份（只读预览）。需要命令或权限时，请接管编辑。',
    'banner.ymlCustom': '正在使用你自己的 plugin.yml，服务器会原样打包它。',
    'banner.ymlCustomBlank': '自定义 plugin.yml 为空：构建时会改用自动生成的内容。',
    'banner.config': 'config.yml 是可选的插件配置文件；留空则不打包 config.yml。',
    'banner.pomGenerated': '未填写 pom.xml 时，服务器会生成下面这份 Maven 配置（只读预览）。一般不需要修改。',
    'banner.pomCustom': '正在使用你自己的 pom.xml：Group ID 和 Artifact ID 不再起作用。',
    'banner.pomCustomBlank': '自定义 pom.xml 为空：构建时会改用自动生成的内容。',

    'template.empty': '空插件',
    'template.empty.desc': '只有 onEnable 和 onDisable，从零开始。',
    'template.greeter': '欢迎玩家',
    'template.greeter.desc': '监听 PlayerJoinEvent，向加入服务器的玩家发送欢迎消息。',
    'template.hello': '/hello 命令',
    'template.hello.desc': '注册 /hello 命令；会同时生成带 commands 段的 plugin.yml。',
    'template.keepInfo': '保留当前的插件信息（名称、包名、主类、版本等）',
    'template.code.enabled': '插件已启用',
    'template.code.disabled': '插件已停用',
    'template.code.onEnable': '插件启用时运行',
    'template.code.onDisable': '插件停用时运行',
    'template.code.register': '把本类注册为事件监听器',
    'template.code.welcome': '欢迎来到服务器，',
    'template.code.onJoin': '玩家加入服务器时调用',
    'template.code.onCommand': '玩家或控制台执行 plugin.yml 中声明的命令时调用',
    'template.code.hello': '你好，',
    'template.yml.helloDesc': '向你问好',

    'dialog.new.title': '新建项目',
    'dialog.new.choose': '选择一个模板：',
    'dialog.discardWarning': '当前项目有尚未导出的修改，继续会丢弃它们。',
    'dialog.import.title': '导入项目',
    'dialog.import.body': '导入“{name}”会替换当前项目。',
    'dialog.reset.title': '恢复自动生成',
    'dialog.reset.body': '你对 {file} 的修改会被删除，构建时改由服务器生成。',

    'v.required': '不能为空',
    'v.dotName': '不能是“.”或“..”',
    'v.slash': '不能包含“/”或“\\”',
    'v.nul': '不能包含空字符（NUL）',
    'v.tooLong': '太长了：最多 {max} 字节（一个汉字占 3 字节）',
    'v.lineBreak': '不能包含换行',
    'v.identifier': '必须是合法的 Java 标识符：以字母、_ 或 $ 开头，后面只能是字母、数字、_ 或 $',
    'v.keyword': '“{word}”是 Java 关键字，不能用作名称',
    'v.restrictedType': '“{word}”在 Java 中不能用作类名',
    'v.nonAscii': '建议只使用英文字母和数字，非英文字符在某些系统上可能出问题',
    'v.packageEmpty': '请填写包名：没有包名时，生成的 plugin.yml 中 main 会是“.{cls}”，服务器无法加载插件',
    'v.packageDots': '包名不能以“.”开头或结尾，也不能有连续的“..”',
    'v.packageSegment': '“{segment}”不是合法的 Java 标识符（包名的每一段都必须是）',
    'v.packageKeyword': '“{segment}”是 Java 关键字，不能作为包名的一段',
    'v.packageReserved': '主类不能位于 org.bukkit 包中，服务器会拒绝加载插件',
    'v.packageGroupId': '包名会被用作 Group ID，而 Maven 只接受英文字母、数字、_、- 和 .；请改用英文包名，或在高级选项中填写 Group ID',
    'v.pluginNameArtifact': 'Maven 会把小写的插件名称“{id}”用作 Artifact ID，但它只接受英文字母、数字、_、- 和 .；请修改名称，或在高级选项中填写 Artifact ID',
    'v.pluginNameBukkit': '服务器只接受由英文字母、数字、空格、_、- 和 . 组成的插件名称，否则插件无法加载',
    'v.xmlChars': '不能包含“<”或“&”：它们会破坏自动生成的 pom.xml',
    'v.versionRequired': '请填写版本，例如 1.0.0（plugin.yml 和 pom.xml 都需要它）',
    'v.yamlUnsafe': '这个值会原样写进自动生成的 plugin.yml；其中的“: ”、“ #”或开头的特殊符号可能让它无法解析。可以改写，或接管编辑 plugin.yml',
    'v.mavenId': 'Maven 只接受英文字母、数字、_、- 和 .',
    'v.unusedWithCustomPom': '使用自定义 pom.xml 时此项不起作用',
    'v.classMismatch': '代码中的公共类名是“{name}”，与主类名不一致，编译会失败',
    'v.packageMismatch': '代码中声明的包是“{name}”，与包名不一致，服务器会找不到主类',
    'v.ymlMainMismatch': '自定义 plugin.yml 中 main 是“{main}”，但主类是“{expected}”',
    'v.ymlMainMissing': '自定义 plugin.yml 缺少 main 一行，服务器无法加载插件',
    'v.blocked': '请先修正下面 {count} 个问题再构建：',

    'out.title': '输出',
    'out.idle': '准备就绪。填写左侧的插件信息、编写代码，然后点击“构建插件”（Ctrl+B）生成 jar。第一次构建可能需要较长时间。',
    'out.building': '正在构建 {name}… 已用时 {seconds} 秒',
    'out.buildingNote': 'Maven 正在编译和打包，请稍候。',
    'out.success': '构建成功：{file}（{size}）',
    'out.successWhere': '文件已交给浏览器下载。在 Quillhaven 窗口中，它会直接保存到你的“下载”文件夹（例如 ~/Downloads 或 ~/下载；没有下载文件夹时保存在主目录）；在普通浏览器中请查看浏览器的下载列表。',
    'out.successNext': '把 {file} 复制到服务器的 plugins 文件夹，然后重启服务器即可使用。',
    'out.emptyJar': '注意：服务器返回的 jar 文件是空的（0 字节）。',
    'out.refused': '服务器拒绝了构建请求（{status}）',
    'out.refused500': '服务器无法准备构建目录（{status}）',
    'out.failed': '构建失败（{status}）',
    'out.unexpected': '服务器返回了意外的响应（{status}）',
    'out.network': '无法连接到 Quillhaven 服务',
    'out.networkBody': 'Quillhaven 程序可能已经关闭或崩溃。请重新启动 Quillhaven，然后再试一次（你的项目已自动保存在本窗口中）。',
    'out.details': '详细信息',
    'out.errors': '编译错误（点击跳转到代码）：',
    'out.mavenOutput': 'Maven 输出',
    'out.line': '第 {line} 行',
    'out.lineCol': '第 {line} 行第 {col} 列',
    'out.hints': '可能的原因：',
    'out.imported': '已导入项目“{name}”。',
    'out.importFailed': '无法导入这个文件：{reason}',
    'out.exported': '已导出 {file}（位置与下载的 jar 相同）。',
    'out.created': '已创建新项目（模板：{template}）。',
    'out.status.idle': '就绪',
    'out.status.building': '构建中',
    'out.status.success': '成功',
    'out.status.error': '失败',
    'out.status.blocked': '需要修正',

    'import.notJson': '文件不是有效的 JSON',
    'import.notProject': '文件中没有 Quillhaven 项目',
    'import.badField': '字段“{field}”必须是文本',
    'import.tooLarge': '文件太大（超过 5 MB）',
    'import.newerFormat': '文件来自更新版本的 Quillhaven（格式版本 {version}）',
    'import.readFailed': '无法读取文件',

    'hint.classMismatch': '公共类的名字必须与文件名一致：把代码中的类名改成与“主类”相同，或修改左侧的主类名。',
    'hint.cannotFindSymbol': '“找不到符号”：检查拼写和大小写，并确认已 import 需要的类。',
    'hint.expected': '语法错误：检查这一行或上一行是否缺少分号“;”、括号或引号。',
    'hint.packageMissing': '找不到某个包：检查 import 的拼写；如果是 Spigot API 本身，说明 Maven 无法获取依赖。',
    'hint.mavenMissing': '找不到 Maven：请安装 Maven，或把 Maven 放在 Quillhaven 的 resources/maven 文件夹中。',
    'hint.dependency': 'Maven 无法获取 Spigot API 等依赖：第一次构建需要能访问 Spigot 的仓库，请检查网络。',
    'hint.javaVersion': '需要 Java 17 或更高版本的 JDK：请安装 JDK 17，并确认 Maven 使用的是它。',
    'hint.noJar': 'Maven 运行成功却没有生成 jar：如果你使用了自定义 pom.xml，请确认它的打包方式是 jar。',
    'hint.badPom': 'pom.xml 无法解析：检查自定义 pom.xml，或恢复自动生成。',
    'hint.incompatibleTypes': '类型不匹配：检查赋值或返回值的类型。',
    'hint.missingReturn': '方法缺少 return 语句：有返回值的方法在每条路径上都要 return。',
    'hint.workspace': '服务器无法写入 builds 文件夹：请检查 Quillhaven 所在文件夹的写入权限和磁盘空间，然后重试。',
    'hint.nameRefused': '插件名称或主类名不被服务器接受，请按左侧表单的提示修改。',

    'action.projects': '我的项目',
    'action.close': '关闭',
    'action.rename': '重命名',
    'action.emptyTrash': '永久删除',
    'action.keepMine': '保留我的',
    'action.keepTheirs': '保留另一份',
    'action.keepBoth': '两份都保留',
    'action.migrate': '保存到项目列表',
    'action.notNow': '不用了',
    'action.leaveAnyway': '仍然切换',
    'title.projects': '项目列表：打开、新建、复制、重命名或删除项目',

    'save.stored': '已保存 {time}',
    'save.pending': '有尚未保存的修改',
    'save.saving': '正在保存…',
    'save.retrying': '正在重试保存…',
    'save.storeFailed': '保存失败：{reason}。修改已暂存在浏览器中，稍后自动重试',
    'save.storeFailedHeld': '保存失败：{reason}。修改已暂存在浏览器中',
    'save.conflict': '另一个窗口保存了这个项目的新版本：点此选择保留哪一份',
    'save.browserOnly': '已保存到浏览器 {time}（无法保存到磁盘，请导出备份）',
    'save.recovered': '已恢复尚未保存到磁盘的修改（{time}）',

    'store.unavailable': '无法在磁盘上保存项目：Quillhaven 无法创建 projects 文件夹（请检查 Quillhaven 所在文件夹的写入权限）。项目暂时只保存在本浏览器中，关闭 Quillhaven 前请导出项目。',
    'store.unreachable': '无法连接到 Quillhaven 的项目存储。项目暂时只保存在本浏览器中，关闭 Quillhaven 前请导出项目。',
    'store.reason.network': '无法连接到 Quillhaven',
    'store.reason.tooLarge': '项目太大（超过 16 MB）',
    'store.reason.status': '服务器返回 {status}',
    'store.reason.text': '{text}',
    'store.reason.notFound': '项目不存在',

    'list.title': '我的项目',
    'list.unnamed': '（未命名）',
    'list.current': '当前',
    'list.duplicate': '复制',
    'list.rename': '重命名',
    'list.delete': '删除',
    'list.deleted': '已删除“{name}”',
    'list.undo': '撤销',
    'list.trash': '回收站',
    'list.trashEmpty': '回收站是空的',
    'list.restore': '恢复',
    'list.emptyTrash': '清空回收站',
    'list.deletedAt': '删除于 {when}',
    'list.loading': '正在读取项目列表…',
    'list.empty': '还没有项目',
    'list.loadFailed': '无法读取项目列表：{reason}',

    'dialog.rename.title': '重命名项目',
    'dialog.rename.body': '新的插件名称（项目列表显示的就是它，也是 jar 的文件名）：',
    'dialog.emptyTrash.title': '清空回收站',
    'dialog.emptyTrash.body': '回收站中的 {count} 个项目会被永久删除，无法恢复。',
    'dialog.conflict.title': '这个项目在别处被修改了',
    'dialog.conflict.body': '另一个窗口或标签页已经保存了“{name}”的新版本。你想保留哪一份？',
    'dialog.conflict.both': '“两份都保留”会把你的版本另存为新项目“{copy}”。',
    'dialog.migrate.title': '找到以前的项目',
    'dialog.migrate.body': '在本浏览器中找到一个以前自动保存的项目“{name}”（{time} 保存）。要把它保存到项目列表中吗？',
    'dialog.leave.title': '修改尚未保存',
    'dialog.leave.body': '当前项目的修改还没有保存到磁盘（{reason}）。它们暂存在本浏览器中，再次打开这个项目时会恢复，但关闭 Quillhaven 后就会丢失。',

    'out.opened': '已打开项目“{name}”。',
    'out.createdEmpty': '已新建一个空项目。',
    'out.duplicated': '已复制为“{name}”。',
    'out.changedMeanwhile': '这个项目刚被另一个窗口修改过，请重新打开项目列表后再试。',
    'out.keptMine': '已用你的版本覆盖另一个窗口保存的版本。',
    'out.keptTheirs': '已改用另一个窗口保存的版本。',
    'out.keptBoth': '你的版本已另存为新项目“{name}”，另一份保留在项目列表中。',
    'out.restored': '已恢复项目“{name}”。',
    'out.restoreExists': '无法恢复：项目列表中已经有这个项目。',
    'out.migrated': '已把以前的项目“{name}”保存到项目列表并打开。',
    'out.openFailed': '无法打开项目：{reason}',
    'out.actionFailed': '操作失败：{reason}',

    'size.bytes': '{n} 字节',
  },
  en: {
    'app.subtitle': 'Plugin studio',

    'action.new': 'New project',
    'action.import': 'Import…',
    'action.export': 'Export',
    'action.build': 'Build plugin',
    'action.building': 'Building…',
    'action.cancel': 'Cancel',
    'action.create': 'Create project',
    'action.discardAndCreate': 'Discard changes and create',
    'action.discardAndImport': 'Discard changes and import',
    'action.takeOver': 'Edit it myself',
    'action.resetGenerated': 'Use generated file',
    'action.copy': 'Copy output',
    'action.copied': 'Copied',
    'title.newProject': 'Start a new plugin project',
    'title.import': 'Import a project from a .json file',
    'title.export': 'Export the project as a .json file to back it up or share it',
    'title.build': 'Compile the project into a plugin jar (Ctrl+B / ⌘B)',
    'title.lang': 'Switch language',

    'save.saved': 'Saved automatically {time}',
    'save.failed': 'Cannot save automatically: browser storage is unavailable. Remember to export the project.',
    'save.restored': 'Restored your last project (saved {time})',

    'form.heading': 'Plugin details',
    'form.pluginName': 'Plugin name',
    'form.pluginName.hint': 'Also the name of the downloaded jar',
    'form.packageName': 'Package',
    'form.packageName.hint': 'For example com.example.myplugin',
    'form.mainClass': 'Main class',
    'form.mainClass.hint': 'The class that extends JavaPlugin',
    'form.version': 'Version',
    'form.author': 'Author',
    'form.website': 'Website',
    'form.optional': 'optional',
    'form.advanced': 'Advanced',
    'form.groupId': 'Group ID',
    'form.groupId.hint': 'Empty: the package is used',
    'form.artifactId': 'Artifact ID',
    'form.artifactId.hint': 'Empty: the plugin name in lower case is used',
    'form.files': 'Project files',
    'form.file.generated': 'generated',
    'form.file.custom': 'custom',
    'form.file.none': 'not included',
    'form.file.present': 'included',

    'tab.advanced': 'advanced',
    'banner.javaFollows': 'The template code follows the package and main class until you edit the code.',
    'banner.ymlGenerated': 'Without a plugin.yml of your own, the server generates this one (read-only preview). Take it over to add commands or permissions.',
    'banner.ymlCustom': 'Your own plugin.yml is used; the server packs it as it is.',
    'banner.ymlCustomBlank': 'Your plugin.yml is empty: the generated one will be used for the build.',
    'banner.config': 'config.yml is an optional configuration file; leave it empty to pack none.',
    'banner.pomGenerated': 'Without a pom.xml of your own, the server generates this Maven file (read-only preview). It rarely needs changes.',
    'banner.pomCustom': 'Your own pom.xml is used: Group ID and Artifact ID have no effect.',
    'banner.pomCustomBlank': 'Your pom.xml is empty: the generated one will be used for the build.',

    'template.empty': 'Empty plugin',
    'template.empty.desc': 'Just onEnable and onDisable, to start from scratch.',
    'template.greeter': 'Greet players',
    'template.greeter.desc': 'Listens for PlayerJoinEvent and greets players who join the server.',
    'template.hello': '/hello command',
    'template.hello.desc': 'Registers a /hello command, with a plugin.yml that has a commands section.',
    'template.keepInfo': 'Keep the current plugin details (name, package, main class, version …)',
    'template.code.enabled': 'Plugin enabled',
    'template.code.disabled': 'Plugin disabled',
    'template.code.onEnable': 'Runs when the plugin is enabled',
    'template.code.onDisable': 'Runs when the plugin is disabled',
    'template.code.register': 'Register this class as an event listener',
    'template.code.welcome': 'Welcome to the server, ',
    'template.code.onJoin': 'Called when a player joins the server',
    'template.code.onCommand': 'Called when a player or the console runs a command declared in plugin.yml',
    'template.code.hello': 'Hello, ',
    'template.yml.helloDesc': 'Says hello to you',

    'dialog.new.title': 'New project',
    'dialog.new.choose': 'Pick a template:',
    'dialog.discardWarning': 'The current project has changes you have not exported. Going on discards them.',
    'dialog.import.title': 'Import project',
    'dialog.import.body': 'Importing “{name}” replaces the current project.',
    'dialog.reset.title': 'Use the generated file',
    'dialog.reset.body': 'Your changes to {file} are deleted; the server generates it for the build.',

    'v.required': 'Must not be empty',
    'v.dotName': 'Must not be “.” or “..”',
    'v.slash': 'Must not contain “/” or “\\”',
    'v.nul': 'Must not contain the NUL character',
    'v.tooLong': 'Too long: at most {max} bytes (a Chinese character takes 3)',
    'v.lineBreak': 'Must not contain line breaks',
    'v.identifier': 'Must be a Java identifier: a letter, _ or $ first, then only letters, digits, _ or $',
    'v.keyword': '“{word}” is a Java keyword and cannot be used as a name',
    'v.restrictedType': '“{word}” cannot be used as a class name in Java',
    'v.nonAscii': 'Better use English letters and digits only; other characters can cause trouble on some systems',
    'v.packageEmpty': 'Please enter a package: without one, main in the generated plugin.yml reads “.{cls}” and the server cannot load the plugin',
    'v.packageDots': 'A package must not begin or end with “.” or contain “..”',
    'v.packageSegment': '“{segment}” is not a Java identifier (every part of a package must be one)',
    'v.packageKeyword': '“{segment}” is a Java keyword and cannot be part of a package',
    'v.packageReserved': 'The main class must not be in the org.bukkit package; the server refuses to load such a plugin',
    'v.packageGroupId': 'The package is used as the Group ID, and Maven accepts only English letters, digits, _, - and .; use an English package or enter a Group ID under Advanced',
    'v.pluginNameArtifact': 'Maven uses the lower-case plugin name “{id}” as the Artifact ID, but accepts only English letters, digits, _, - and .; change the name or enter an Artifact ID under Advanced',
    'v.pluginNameBukkit': 'The server accepts only plugin names made of English letters, digits, spaces, _, - and .; otherwise the plugin does not load',
    'v.xmlChars': 'Must not contain “<” or “&”: they break the generated pom.xml',
    'v.versionRequired': 'Please enter a version such as 1.0.0 (plugin.yml and pom.xml both need it)',
    'v.yamlUnsafe': 'This value goes into the generated plugin.yml as it is; “: ”, “ #” or a special first character can make it unreadable. Rephrase it or take over plugin.yml',
    'v.mavenId': 'Maven accepts only English letters, digits, _, - and .',
    'v.unusedWithCustomPom': 'Has no effect with your own pom.xml',
    'v.classMismatch': 'The public class in the code is “{name}”, not the main class; compiling will fail',
    'v.packageMismatch': 'The code declares the package “{name}”, not this one; the server will not find the main class',
    'v.ymlMainMismatch': 'main in your plugin.yml is “{main}”, but the main class is “{expected}”',
    'v.ymlMainMissing': 'Your plugin.yml has no main line; the server cannot load the plugin',
    'v.blocked': 'Please fix these {count} problems before building:',

    'out.title': 'Output',
    'out.idle': 'Ready. Fill in the plugin details on the left, write your code, then press “Build plugin” (Ctrl+B) to get a jar. The first build may take a while.',
    'out.building': 'Building {name}… {seconds} s',
    'out.buildingNote': 'Maven is compiling and packaging; please wait.',
    'out.success': 'Build succeeded: {file} ({size})',
    'out.successWhere': 'The file was handed to the browser as a download. In the Quillhaven window it is saved straight into your Downloads folder (such as ~/Downloads; your home folder when there is none); in an ordinary browser, look in its list of downloads.',
    'out.successNext': 'Copy {file} into the server’s plugins folder and restart the server to use it.',
    'out.emptyJar': 'Note: the jar file the server sent is empty (0 bytes).',
    'out.refused': 'The server refused the build request ({status})',
    'out.refused500': 'The server could not prepare the build folder ({status})',
    'out.failed': 'Build failed ({status})',
    'out.unexpected': 'The server sent an unexpected answer ({status})',
    'out.network': 'Cannot reach the Quillhaven service',
    'out.networkBody': 'The Quillhaven program may have been closed or may have crashed. Start Quillhaven again and retry (your project is saved in this window).',
    'out.details': 'Details',
    'out.errors': 'Compiler errors (click to jump to the code):',
    'out.mavenOutput': 'Maven output',
    'out.line': 'line {line}',
    'out.lineCol': 'line {line}, column {col}',
    'out.hints': 'Likely causes:',
    'out.imported': 'Imported the project “{name}”.',
    'out.importFailed': 'Cannot import this file: {reason}',
    'out.exported': 'Exported {file} (it goes where downloaded jars go).',
    'out.created': 'Created a new project (template: {template}).',
    'out.status.idle': 'Ready',
    'out.status.building': 'Building',
    'out.status.success': 'Success',
    'out.status.error': 'Failed',
    'out.status.blocked': 'Needs fixing',

    'import.notJson': 'the file is not valid JSON',
    'import.notProject': 'the file holds no Quillhaven project',
    'import.badField': 'the field “{field}” must be text',
    'import.tooLarge': 'the file is too large (over 5 MB)',
    'import.newerFormat': 'the file comes from a newer Quillhaven (format version {version})',
    'import.readFailed': 'the file cannot be read',

    'hint.classMismatch': 'A public class must be named like its file: rename the class in the code to the main class, or change the main class on the left.',
    'hint.cannotFindSymbol': '“cannot find symbol”: check spelling and letter case, and that the class is imported.',
    'hint.expected': 'Syntax error: check this line or the one before for a missing “;”, bracket or quote.',
    'hint.packageMissing': 'A package is missing: check the import; if it is the Spigot API itself, Maven could not get the dependency.',
    'hint.mavenMissing': 'Maven was not found: install Maven, or put it into the resources/maven folder of Quillhaven.',
    'hint.dependency': 'Maven could not get the Spigot API or another dependency: the first build needs access to the Spigot repository; check the network.',
    'hint.javaVersion': 'A JDK of version 17 or later is needed: install JDK 17 and make sure Maven uses it.',
    'hint.noJar': 'Maven succeeded but made no jar: if you use your own pom.xml, make sure its packaging is jar.',
    'hint.badPom': 'pom.xml cannot be read: check your own pom.xml, or use the generated one.',
    'hint.incompatibleTypes': 'Incompatible types: check the type of the value assigned or returned.',
    'hint.missingReturn': 'Missing return: a method with a result must return on every path.',
    'hint.workspace': 'The server cannot write into its builds folder: check write permission and free space where Quillhaven is installed, then retry.',
    'hint.nameRefused': 'The server does not accept the plugin name or main class; change them as the form suggests.',

    'action.projects': 'My projects',
    'action.close': 'Close',
    'action.rename': 'Rename',
    'action.emptyTrash': 'Delete for ever',
    'action.keepMine': 'Keep mine',
    'action.keepTheirs': 'Keep the other',
    'action.keepBoth': 'Keep both',
    'action.migrate': 'Save to my projects',
    'action.notNow': 'No, thanks',
    'action.leaveAnyway': 'Switch anyway',
    'title.projects': 'The project list: open, create, duplicate, rename or delete projects',

    'save.stored': 'Saved {time}',
    'save.pending': 'Unsaved changes',
    'save.saving': 'Saving…',
    'save.retrying': 'Trying to save again…',
    'save.storeFailed': 'Saving failed: {reason}. The changes are kept in the browser; retrying shortly',
    'save.storeFailedHeld': 'Saving failed: {reason}. The changes are kept in the browser',
    'save.conflict': 'Another window saved a newer version of this project: click to choose which to keep',
    'save.browserOnly': 'Saved in the browser {time} (cannot save to disk: export a copy)',
    'save.recovered': 'Recovered changes that had not reached the disk ({time})',

    'store.unavailable': 'Projects cannot be kept on disk: Quillhaven could not create its projects folder (check write permission where Quillhaven is installed). For now the project is kept in this browser only; export it before you close Quillhaven.',
    'store.unreachable': 'Cannot reach the project store of Quillhaven. For now the project is kept in this browser only; export it before you close Quillhaven.',
    'store.reason.network': 'cannot reach Quillhaven',
    'store.reason.tooLarge': 'the project is too large (over 16 MB)',
    'store.reason.status': 'the server answered {status}',
    'store.reason.text': '{text}',
    'store.reason.notFound': 'there is no such project',

    'list.title': 'My projects',
    'list.unnamed': '(unnamed)',
    'list.current': 'open',
    'list.duplicate': 'Duplicate',
    'list.rename': 'Rename',
    'list.delete': 'Delete',
    'list.deleted': 'Deleted “{name}”',
    'list.undo': 'Undo',
    'list.trash': 'Trash',
    'list.trashEmpty': 'The trash is empty',
    'list.restore': 'Restore',
    'list.emptyTrash': 'Empty the trash',
    'list.deletedAt': 'deleted {when}',
    'list.loading': 'Reading the project list…',
    'list.empty': 'No projects yet',
    'list.loadFailed': 'Cannot read the project list: {reason}',

    'dialog.rename.title': 'Rename project',
    'dialog.rename.body': 'The new plugin name (the list shows it, and the jar is named after it):',
    'dialog.emptyTrash.title': 'Empty the trash',
    'dialog.emptyTrash.body': 'The {count} projects in the trash are deleted for ever. This cannot be undone.',
    'dialog.conflict.title': 'This project was changed elsewhere',
    'dialog.conflict.body': 'Another window or tab has saved a newer version of “{name}”. Which one do you want to keep?',
    'dialog.conflict.both': '“Keep both” saves your version as a new project “{copy}”.',
    'dialog.migrate.title': 'An earlier project was found',
    'dialog.migrate.body': 'This browser holds a project saved earlier, “{name}” (saved {time}). Save it to your projects?',
    'dialog.leave.title': 'Changes not saved',
    'dialog.leave.body': 'The changes of the open project have not reached the disk ({reason}). They are kept in this browser and come back when you open the project again, but they are lost once Quillhaven is closed.',

    'out.opened': 'Opened the project “{name}”.',
    'out.createdEmpty': 'Started a new empty project.',
    'out.duplicated': 'Duplicated as “{name}”.',
    'out.changedMeanwhile': 'Another window has just changed this project; open the project list again and retry.',
    'out.keptMine': 'Your version replaced the one the other window saved.',
    'out.keptTheirs': 'Switched to the version the other window saved.',
    'out.keptBoth': 'Your version was saved as a new project “{name}”; the other stays in the list.',
    'out.restored': 'Restored the project “{name}”.',
    'out.restoreExists': 'Cannot restore: the project is in the list already.',
    'out.migrated': 'Saved the earlier project “{name}” to your projects and opened it.',
    'out.openFailed': 'Cannot open the project: {reason}',
    'out.actionFailed': 'That failed: {reason}',

    'size.bytes': '{n} bytes',
  },
};

let current = 'zh';

// Looks up key in lang, falling back to Chinese and then to the key itself.
export function translate(lang, key, params) {
  const table = MESSAGES[lang] || MESSAGES.zh;
  let text = table[key];
  if (text === undefined) text = MESSAGES.zh[key];
  if (text === undefined) return key;
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (m, name) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : m);
}

// A message kept to be shown later, { key, params }, in a language. A
// parameter may be such a message itself, and is then translated too, so
// that the whole text follows a change of language.
export function translateMessage(lang, { key, params }) {
  if (!params) return translate(lang, key);
  const values = {};
  for (const [name, value] of Object.entries(params)) {
    values[name] = value !== null && typeof value === 'object' ? translateMessage(lang, value) : value;
  }
  return translate(lang, key, values);
}

export function t(key, params) {
  return translate(current, key, params);
}

export function setLang(lang) {
  current = LANGS.includes(lang) ? lang : 'zh';
  return current;
}

// The saved choice, or Chinese. Storage may be missing or refuse access.
export function loadLang(storage) {
  try {
    const saved = storage && storage.getItem(LANG_KEY);
    if (LANGS.includes(saved)) return saved;
  } catch {
    // no storage: Chinese it is
  }
  return 'zh';
}

export function saveLang(storage, lang) {
  try {
    storage.setItem(LANG_KEY, lang);
  } catch {
    // the choice then lasts for this page only
  }
}

// Fills the texts of a static page: data-i18n sets the text content,
// data-i18n-title the tooltip, data-i18n-placeholder the placeholder.
export function applyTranslations(root) {
  for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of root.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
  for (const el of root.querySelectorAll('[data-i18n-placeholder]')) {
    el.placeholder = t(el.dataset.i18nPlaceholder);
  }
}

// A byte count for people: 812 字节 / 3.4 KB / 1.2 MB.
export function formatSize(n, lang = current) {
  if (n < 1024) return translate(lang, 'size.bytes', { n });
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}
